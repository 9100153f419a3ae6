/*
 * Builds the wizard's second page and runs the engine passes that belong to it. The job's folder
 * table is shared: the scan fills it, remembered keywords are laid over it, the grid edits it and
 * the merge reads it. It holds bytes in the file's encoding, so the grid's codec has to follow the
 * job's encoding before text is shown or taken. The note lines are worked out from the job's
 * results through that same codec.
 */
#include "ui/KeywordStep.h"

#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/KeywordJob.h"
#include "engine/job/MediaCount.h"
#include "engine/job/Tables.h"
#include "engine/threads/SplitWalk.h"
#include "ui/EngineBytes.h"
#include "ui/FolderGrid.h"
#include "ui/MediaBaseLine.h"
#include "ui/PassRunner.h"
#include "ui/RememberedKeywords.h"
#include "ui/TextGridModel.h"
#include "ui/Wizard.h"
#include "ui/WizardPage.h"

namespace {

constexpr int kNotePointSize = 8;

// A line of text above the folder grid, hidden until it has something to say.
QLabel* NoteLine(const QString& name, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(name);
    line->setContentsMargins(4, 3, 4, 3);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    line->hide();
    return line;
}

// "1 keyword", "2 keywords".
QString Counted(std::size_t count, const char* what) {
    // The plural is a bare "s", so what must be a noun that forms it that way; 0 gives "0
    // keywords". The locale groups the digits of large counts.
    return QLocale().toString(static_cast<qulonglong>(count)) + u' ' + QLatin1String(what) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

KeywordStep::KeywordStep(Wizard& wizard, kwgen::KeywordJob& job, PassRunner& runner)
    : job_(job),
      runner_(runner),
      page_(new WizardPage(
          QStringLiteral("Step 2: Set Keywords"),
          QStringLiteral("Now simply set the keywords for each folder and or file,  all files in "
                         "a folder with keywords will automatically get those keywords allocated. "
                         "When editing you MUST press Tab to accept the change to the table "
                         "field."),
          kNotePointSize)) {
    page_->setObjectName(QStringLiteral("JvWizardInteriorPage2"));
    wizard.AddPage(page_);
    auto* pane = new QWidget(page_);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    baseInUse_ = NoteLine(QStringLiteral("MediaBaseInUse"), pane);
    layout->addWidget(baseInUse_);
    memoryNotice_ = NoteLine(QStringLiteral("MemoryNotice"), pane);
    layout->addWidget(memoryNotice_);
    // Made before the connections and the remembered keywords below, which both need the grid.
    DirList = new FolderGrid(job_.FolderTable(), pane);
    layout->addWidget(DirList);
    reading_ = NoteLine(QStringLiteral("CellReading"), pane);
    layout->addWidget(reading_);
    connect(DirList, &FolderGrid::TextInSight, this, &KeywordStep::ShowReading);
    remembered_ = new RememberedKeywords(job_.FolderTable(), *DirList, this);
    connect(remembered_, &RememberedKeywords::NoticeChanged, this,
            [this](const QString& notice, const QString& detail) {
                memoryNotice_->setText(notice);
                memoryNotice_->setToolTip(detail);
                // An empty notice hides the line again, so an old message does not outlast its
                // cause.
                memoryNotice_->setVisible(!notice.isEmpty());
            });
    page_->SetClientWidget(pane);
}

void KeywordStep::SetUseRemembered(bool use) {
    remembered_->SetUse(use);
}

void KeywordStep::Scan(const std::string& fileName, const kwgen::MediaBaseOptions& baseOptions,
                       std::optional<kwgen::Encoding> encoding) {
    // A scan that fails half-way can still have changed the table.
    const auto refresh = qScopeGuard([this] {
        // Runs on every way out, an exception from the pass included. The encoding goes first, so
        // that the table is read again with the right codec.
        DirList->SetEncoding(job_.TextEncoding());
        DirList->TableChanged();
    });
    // A write-back still due must not land in the table while the scan fills it.
    DirList->CommitEdit();
    // Read before the pass starts, so the choice stays the same throughout it.
    const bool useRemembered = remembered_->InUse();
    RememberedKeywords::Loaded remembered;
    // The pass fills local variables by reference that are used right after it, so Run must not
    // return before the pass has ended.
    runner_.Run(QStringLiteral("Reading the file and finding its folders…"), [&] {
        // The memory is read while the file loads, so a large one costs little.
        kwgen::RunBoth([&] { job_.Scan(fileName, baseOptions); },
                       [&] { remembered = RememberedKeywords::Read(FromEngineBytes(fileName)); });
        // The memory holds characters; the table, the file's bytes.
        remembered.memory.SetTextEncoding(job_.TextEncoding());
        // Has to wait for both halves above: the folders must be in the table and the memory must
        // know the encoding its characters are turned into.
        if (useRemembered) {
            remembered.memory.ApplyTo(job_.FolderTable());
        }
    });
    // The remembered texts go into the cells in the new file's encoding.
    DirList->SetEncoding(job_.TextEncoding());
    // Not reached when the pass throws, so a failed scan hands over no half-read memory.
    remembered_->Take(std::move(remembered));
    remembered_->RememberChoice(encoding);
    // Decodes with the grid's codec, so it comes after SetEncoding.
    ShowBaseInUse();
}

void KeywordStep::Merge() {
    // Next pressed by Enter or Alt+N leaves an open edit for the merge to see.
    DirList->CommitEdit();
    runner_.Run(QStringLiteral("Merging the keywords…"), [this] { job_.Merge(); });
}

void KeywordStep::Saved() {
    remembered_->Finished();
}

// Encodes the text as it would go into the table, asks the job which keywords those bytes give,
// and decodes them again for display. What the user sees is thus the engine's own reading, not a
// second parser's.
void KeywordStep::ShowReading(int row, const QString& text) {
    // Folder n stands in table row kFirstRow + n and at index n of the counts. The grid's row -1,
    // for no keyword cell, falls below zero and hides the line, as does a row past the counts.
    const int folder = row - kwgen::folder_table::kFirstRow;
    const std::vector<kwgen::MediaCount>& counts = job_.FolderCounts();
    if (folder < 0 || folder >= static_cast<int>(counts.size())) {
        reading_->hide();
        return;
    }
    // The cast is unchecked: the grid's model must stay a TextGridModel.
    const TextCodec& codec = static_cast<const TextGridModel*>(DirList->model())->Codec();
    QString reads;
    QString why;
    if (const std::optional<std::string> bytes = codec.Encode(text, &why)) {
        const std::vector<std::string> keywords = job_.KeywordsOf(*bytes);
        QStringList marked;
        for (const std::string& keyword : keywords) {
            // Brackets show where each keyword starts and ends, even one with blanks in it:
            // keywords a and b read "Gives 2 keywords: [a] [b]".
            marked << u'[' + codec.Decode(keyword) + u']';
        }
        reads = keywords.empty() ? QStringLiteral("Gives no keyword.")
                                 : Counted(keywords.size(), "keyword") + QStringLiteral(": ") +
                                       marked.join(u' ');
        if (!keywords.empty()) {
            reads = QStringLiteral("Gives ") + reads;
        }
    } else {
        // A character the encoding lacks leaves no bytes to read, so the codec's reason stands in
        // place of the keywords.
        reads = why;
    }
    const kwgen::MediaCount& count = counts[static_cast<std::size_t>(folder)];
    QString files = Counted(count.mediaFiles, "media file") + QStringLiteral(" in this folder");
    // With 3 media files, 1 of them without a keyword line, the text goes on "3 media files in
    // this folder, 1 of them in records without a keyword line"; with none it stops after
    // "folder".
    if (count.withoutKeywordLine > 0) {
        files += QStringLiteral(
                     ", %1 of them in records without a keyword line, which get none "
                     "unless you add one on the next step")
                     .arg(QLocale().toString(count.withoutKeywordLine));
    }
    reading_->setText(reads +
                      QStringLiteral("\nA blank or a comma parts keywords; quotes keep "
                                     "words together: \"1926 Whitby\".  ") +
                      files + u'.');
    reading_->show();
}

void KeywordStep::ShowBaseInUse() {
    const kwgen::MediaBase& mediaBase = job_.Base();
    // A file chosen by a Windows name needs no line, and one left from an earlier scan is hidden.
    if (mediaBase.source == kwgen::MediaBaseSource::WindowsName) {
        baseInUse_->hide();
        return;
    }
    const QString base =
        static_cast<const TextGridModel*>(DirList->model())->Codec().Decode(mediaBase.base);
    const QString source = MediaBaseLine::SourceText(mediaBase);
    // Without a base the source text stands alone, since it says why; otherwise it follows the
    // base in brackets, as in "(from the file's header)".
    baseInUse_->setText(QStringLiteral("Media folder as written in the file: ") +
                        (base.isEmpty() ? source : base + QStringLiteral("  (") + source + u')'));
    baseInUse_->show();
}
