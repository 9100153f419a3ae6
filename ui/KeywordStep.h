#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "engine/job/MediaBase.h"
#include "engine/text/Encoding.h"

namespace kwgen {
class KeywordJob;
}

class FolderGrid;
class PassRunner;
class QLabel;
class RememberedKeywords;
class Wizard;
class WizardPage;

// Step 2: the folder grid where each folder's keywords are set, the keywords
// remembered from before, and the lines above the grid that tell of the base
// in use and of the memory. It fills the grid by the folder scan and hands
// its keywords to the merge.
class KeywordStep final : public QObject {
    Q_OBJECT

public:
    // Appends the step's page to wizard. job and runner must outlive the page.
    KeywordStep(Wizard& wizard, kwgen::KeywordJob& job, PassRunner& runner);

    WizardPage* Page() const { return page_; }
    FolderGrid* Grid() const { return DirList; }

    void SetUseRemembered(bool use);
    // Loads fileName and fills the grid with its folders, the remembered
    // keywords over the proposed ones where they are in use. encoding, the
    // user's choice the job reads the file in, is remembered for the file.
    void Scan(const std::string& fileName, const kwgen::MediaBaseOptions& baseOptions,
              std::optional<kwgen::Encoding> encoding);
    // Merges the grid's keywords, an open edit's included, into the file's lines.
    void Merge();
    // The file is saved: every folder's keywords are remembered.
    void Saved();

private:
    // The line above the grid: the base in use, for a host path only.
    void ShowBaseInUse();
    // The line under the grid: how the text in sight is read, and the
    // folder's media files.
    void ShowReading(int row, const QString& text);

    kwgen::KeywordJob& job_;
    PassRunner& runner_;
    WizardPage* page_;
    QLabel* baseInUse_;
    QLabel* memoryNotice_;
    FolderGrid* DirList;
    QLabel* reading_;
    RememberedKeywords* remembered_;
};
