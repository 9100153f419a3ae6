#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "engine/job/MediaBase.h"
#include "engine/text/Encoding.h"

class EncodingLine;
class FilenameEdit;
class MediaBaseLine;
class QCheckBox;
class Wizard;
class WizardPage;

// Step 1: the file chooser, the folder the file's media paths start from,
// which characters the file holds, and whether the keywords set before for
// the file come back. It places them on
// its page and keeps the check box's choice between runs.
class FileStep final : public QObject {
    Q_OBJECT

public:
    // Appends the step's page to wizard.
    explicit FileStep(Wizard& wizard);

    WizardPage* Page() const { return page_; }
    FilenameEdit* Chooser() const { return GedComFile; }

    // The box's text at start: the file named (as a command line names it),
    // else the file loaded last while it is still there, else the start text.
    void StartWith(const QString& named);
    // The file the box names was loaded: it is the one the next start offers.
    void Loaded();

    // The chosen file's name in the file system's encoding, read afresh.
    std::string FileName() const;
    // What the folder scan settles the media base from.
    kwgen::MediaBaseOptions BaseOptions() const;
    // Shows the base the scan settled on.
    void ShowBase(const kwgen::MediaBase& base);
    bool UsesRemembered() const;
    // The user's choice of the file's encoding, picked or remembered; none
    // to take what the file's bytes suggest.
    std::optional<kwgen::Encoding> ChosenEncoding();
    // Shows the encoding the scan found. True when its doubt waits for the
    // user's pick, so the step stays.
    bool ShowFoundEncoding(const kwgen::EncodingGuess& found);

signals:
    void UseRememberedChanged(bool use);

protected:
    // Lays the page out again when it changes size, font or header, or the
    // media base line asks for more room.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the chooser always was, higher on a short page; grown with the font.
    void LayOut();

    WizardPage* page_;
    FilenameEdit* GedComFile;
    MediaBaseLine* mediaBaseLine_;
    EncodingLine* encodingLine_;
    QCheckBox* UseRemembered;
};
