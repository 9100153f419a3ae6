#pragma once

#include <QObject>

namespace kwgen {
class KeywordJob;
}

class FileStep;
class PassRunner;
class QCheckBox;
class QLabel;
class QToolButton;
class ResultGrid;
class Wizard;
class WizardPage;

// Step 3: the result grid with the rewritten keyword lines, what the merge
// left without keywords and the choice to add a keyword line there, the
// choice to see the previous keywords beside them, and the choice to keep
// the replaced file. It saves the lines over the file step 1 names.
class SaveStep final : public QObject {
    Q_OBJECT

public:
    // Appends the step's page to wizard. job, runner and file must outlive the page.
    SaveStep(Wizard& wizard, kwgen::KeywordJob& job, PassRunner& runner, const FileStep& file);

    WizardPage* Page() const { return page_; }
    ResultGrid* Grid() const { return resultlist; }

    // Shows the rows a merge added.
    void Merged();
    // Writes the lines over the chosen file, keeping the replaced one if asked.
    void Save();

private:
    // Names the file that the save would keep the previous version in.
    void UpdateBackupCaption();
    // Tells how many media files got no keywords for want of a keyword line.
    void UpdateWithoutKeys();
    void AddLinesToggled(bool add);
    void ListWithoutKeys();

    kwgen::KeywordJob& job_;
    PassRunner& runner_;
    const FileStep& file_;
    WizardPage* page_;
    ResultGrid* resultlist;
    QLabel* withoutKeys_;
    QToolButton* listWithoutKeys_;
    QCheckBox* AddKeywordLines;
    QCheckBox* ShowPrevious;
    QCheckBox* KeepBackup;
};
