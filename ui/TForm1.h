#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

namespace kwgen {
class KeywordJob;
}

class FileStep;
class FilenameEdit;
class FolderGrid;
class KeywordStep;
class PassRunner;
class ResultGrid;
class SaveStep;
class Wizard;
class WizardPage;

// The program's one window: the three-step wizard that loads a GEDCOM file,
// lets the user set each folder's keywords, merges them and saves the file.
// Each step's page is a class of its own; the window runs them on the
// wizard's buttons.
class TForm1 final : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The file box starts with the first file arguments name after the
    // program's own name (as a desktop's "Open with" passes it), else with the
    // file loaded last, else with its start text.
    void StartWith(const QStringList& arguments);

    // Creates the job, empty: its line store and tables.
    void FormCreate(QObject* Sender);
    // Next on step 1: loads the file GedComFile names and fills the folder table.
    void JvWizardInteriorPage1NextButtonClick(QObject* Sender, bool& Stop);
    // Next on step 2: merges the folders' keywords into the keyword lines.
    void JvWizardInteriorPage2NextButtonClick(QObject* Sender, bool& Stop);
    // Finish on step 3: writes the lines over the file GedComFile names.
    void JvWizardInteriorPage3NextButtonClick(QObject* Sender, bool& Stop);
    // Finish, once the save went through: the work is done, the window closes.
    void JvWizard1FinishButtonClick(QObject* Sender);
    // Closes the window; nothing is asked and nothing written.
    void JvWizard1CancelButtonClick(QObject* Sender);

    // The line store and the tables as the passes left them.
    const kwgen::KeywordJob& Job() const { return *job_; }

protected:
    void changeEvent(QEvent* event) override;
    // Ignored while a pass runs: the pass works on the window's data.
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens at the window's own place and size where they fit on the screen,
    // else moved and shrunk onto it.
    void PlaceWindow();
    QSize MinimumClientSize() const;
    // Ends the program after a pass when a close came while it ran, or when
    // a close just before it hid the window.
    void CloseIfAsked();

    // The line store, the tables the grids show, and what the passes keep.
    std::unique_ptr<kwgen::KeywordJob> job_;
    PassRunner* passRunner_;
    bool closeAsked_ = false;

    Wizard* JvWizard1;
    std::unique_ptr<FileStep> fileStep_;
    std::unique_ptr<KeywordStep> keywordStep_;
    std::unique_ptr<SaveStep> saveStep_;
    // The steps' pages and controls under the window's own names.
    WizardPage* JvWizardInteriorPage1;
    WizardPage* JvWizardInteriorPage2;
    WizardPage* JvWizardInteriorPage3;
    FilenameEdit* GedComFile;
    FolderGrid* DirList;
    ResultGrid* resultlist;
};
