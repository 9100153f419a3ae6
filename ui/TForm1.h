#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "engine/job/KeywordJob.h"

class FilenameEdit;
class QCheckBox;
class FolderGrid;
class MediaBaseLine;
class PassRunner;
class QLabel;
class RememberedKeywords;
class ResultGrid;
class Wizard;
class WizardPage;

// The program's one window: the three-step wizard that loads a GEDCOM file,
// lets the user set each folder's keywords, merges them and saves the file.
class TForm1 final : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Creates the job, empty: its line store and tables.
    void FormCreate(QObject* Sender);
    // Next on step 1: loads the file GedComFile names and fills the folder table.
    void JvWizardInteriorPage1NextButtonClick(QObject* Sender, bool& Stop);
    // Next on step 2: merges the folders' keywords into the keyword lines.
    void JvWizardInteriorPage2NextButtonClick(QObject* Sender, bool& Stop);
    // Finish on step 3: writes the lines over the file GedComFile names.
    void JvWizardInteriorPage3NextButtonClick(QObject* Sender, bool& Stop);
    // Closes the window; nothing is asked and nothing written.
    void JvWizard1CancelButtonClick(QObject* Sender);

    // The engine's data as the passes left it.
    const kwgen::GedLines& Lines() const { return job_->Lines(); }
    const kwgen::TextGrid& FolderTable() const { return job_->FolderTable(); }
    const kwgen::TextGrid& ResultTable() const { return job_->ResultTable(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ignored while a pass runs: the pass works on the window's data.
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens at the window's own place and size where they fit on the screen,
    // else moved and shrunk onto it.
    void PlaceWindow();
    QSize MinimumClientSize() const;
    // Places the file chooser and the media base line on step 1: where they
    // always were, higher on a short page; grown with the font.
    void LayOutFileStep();
    // GedComFile's file name in the file system's encoding.
    std::string GedFileName() const;
    // Names the file that Finish would keep the previous version in.
    void UpdateBackupCaption();
    // The line above the folder grid: the base in use, for a host path only.
    void ShowBaseInUse();

    // The line store, the tables the grids show, and what the passes keep.
    std::unique_ptr<kwgen::KeywordJob> job_;

    Wizard* JvWizard1;
    WizardPage* JvWizardInteriorPage1;
    WizardPage* JvWizardInteriorPage2;
    WizardPage* JvWizardInteriorPage3;
    FilenameEdit* GedComFile;
    MediaBaseLine* mediaBaseLine_;
    QLabel* baseInUse_;
    FolderGrid* DirList;
    // The keywords the user set before for this file, and the way out of them.
    RememberedKeywords* remembered_;
    QCheckBox* UseRemembered;
    QLabel* memoryNotice_;
    ResultGrid* resultlist;
    QCheckBox* ShowPrevious;
    QCheckBox* KeepBackup;
    PassRunner* passRunner_;
};
