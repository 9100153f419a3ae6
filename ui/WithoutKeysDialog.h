#pragma once

#include <QDialog>

#include "ui/TextCodec.h"

namespace kwgen {
struct WithoutKeywordLine;
}

// Lists the media files that got no keywords because their records have no
// keyword line, each with its folder's keywords.
class WithoutKeysDialog final : public QDialog {
    Q_OBJECT

public:
    // found must outlive the dialog.
    WithoutKeysDialog(const kwgen::WithoutKeywordLine& found, TextCodec codec, QWidget* parent);
};
