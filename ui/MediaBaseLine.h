#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

#include "engine/job/MediaBase.h"
#include "ui/TextCodec.h"

class QLabel;
class QLineEdit;
class MediaBaseLookUp;

// The lines under the file chooser: the folder of the chosen file as the
// genealogy program wrote it, which folder keys are made relative to, and
// where it came from. It follows the chosen name and can be edited; only a
// host path shows it.
class MediaBaseLine final : public QWidget {
    Q_OBJECT

public:
    explicit MediaBaseLine(QWidget* parent = nullptr);
    ~MediaBaseLine() override;

    // Follows a new chosen name: hidden for a Windows name; else the user's
    // edit is dropped and the base is looked up once typing has paused.
    void SetChosenName(const std::string& name);

    // What the folder scan settles the base from: the user's text once edited.
    kwgen::MediaBaseOptions Options() const;

    // Shows the base the scan settled on, in place of the looked-up one.
    void ShowBase(const kwgen::MediaBase& base);

    // The base is shown, and the user's text read, in the file's encoding.
    void SetEncoding(kwgen::Encoding encoding);

    // True while the media lines are being looked through.
    bool LookingUp() const;

    // The few words that say where base came from.
    static QString SourceText(const kwgen::MediaBase& base);

    static constexpr int kLookUpDelayMs = 300;

private:
    void LookUp();
    void Show(const kwgen::MediaBase& base);
    void SetSourceText(const QString& text);

    QLabel* caption_;
    QLineEdit* edit_;
    QLabel* source_;
    QTimer lookUp_;
    // The look through the media lines, which a large file makes long.
    MediaBaseLookUp* media_;
    std::string name_;
    // The base shown, as the file writes it.
    std::string shownBase_;
    TextCodec codec_;
    bool edited_ = false;
};
