#pragma once

#include <QDialog>

#include "ui/TextCodec.h"

namespace kwgen {
class KeywordJob;
}

// Lists the media files that got no keywords because their records have no
// keyword line, each with its folder's keywords.
class WithoutKeysDialog final : public QDialog {
    Q_OBJECT

public:
    // job must outlive the dialog.
    WithoutKeysDialog(const kwgen::KeywordJob& job, TextCodec codec, QWidget* parent);
};
