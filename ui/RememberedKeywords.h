#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "engine/job/KeywordMemory.h"
#include "ui/KeywordMemoryStore.h"

class FolderGrid;
class QAction;
class QModelIndex;

namespace kwgen {
class TextGrid;
}

// The window's side of the keyword memory. After a scan the folders the user
// set keywords for before show those keywords, marked; every edit that reaches
// a keyword cell is written to the memory at once, and a finished save writes
// the whole table. The grid's action "Put the proposed keywords back" forgets
// the current folder. While the memory is not in use nothing is applied or
// recorded; forgetting still works.
class RememberedKeywords final : public QObject {
    Q_OBJECT

public:
    // What a scan's pass reads, handed to the window's thread by Take.
    struct Loaded {
        KeywordMemoryStore store;
        kwgen::KeywordMemory memory;
        QString notice;
        QString detail;
    };

    // folderTable and grid must outlive this.
    RememberedKeywords(kwgen::TextGrid& folderTable, FolderGrid& grid, QObject* parent = nullptr);

    // On a thread beside the scan of gedFile: reads the file's memory, which
    // the pass then applies to the folder table when the memory is in use.
    static Loaded Read(const QString& gedFile);
    // On the window's thread, once the pass is done.
    void Take(Loaded loaded);

    // Applies the memory to the table now, or withdraws it.
    void SetUse(bool use);
    bool InUse() const { return use_; }
    // A one-line notice for step 2: a memory set aside or not written; or
    // empty. Its detail names the file and the reason.
    const QString& Notice() const { return notice_; }
    const QString& NoticeDetail() const { return detail_; }
    // The user's choice of the file's encoding, remembered whether or not
    // the keywords are in use: it says how to read the file.
    void RememberChoice(std::optional<kwgen::Encoding> choice);
    // The save succeeded: every row is recorded against its proposal.
    void Finished();
    // The keyword cell of row gets its proposal back and the folder is forgotten.
    void PutProposalBack(int row);

    // The grid's entry and key that put the current cell's proposal back.
    QAction* ProposalAction() const { return proposalAction_; }

signals:
    void NoticeChanged(const QString& notice, const QString& detail);

private:
    QVariant MoreData(const QModelIndex& index, int role) const;
    // The remembered folder of row when its keyword cell shows the remembered text.
    const kwgen::RememberedFolder* ShownFolder(int row) const;
    void Edited(int row);
    void Write();
    void UpdateAction();
    void SetNotice(const QString& notice, const QString& detail);

    kwgen::TextGrid& table_;
    FolderGrid& grid_;
    KeywordMemoryStore store_;
    kwgen::KeywordMemory memory_;
    QString notice_;
    QString detail_;
    bool use_ = true;
    // The notice tells of a failed write, which the next good one clears.
    bool writeFailed_ = false;
    QAction* proposalAction_;
};
