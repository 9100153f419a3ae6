#pragma once

#include <QObject>

namespace kwgen {
class KeywordJob;
}

class FileStep;
class PassRunner;
class QCheckBox;
class ResultGrid;
class Wizard;
class WizardPage;

// Step 3: the result grid with the rewritten keyword lines, the choice to see
// their previous keywords beside them, and the choice to keep the replaced
// file. It saves the lines over the file step 1 names.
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

    kwgen::KeywordJob& job_;
    PassRunner& runner_;
    const FileStep& file_;
    WizardPage* page_;
    ResultGrid* resultlist;
    QCheckBox* ShowPrevious;
    QCheckBox* KeepBackup;
};
