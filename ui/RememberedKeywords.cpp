/*
 * Couples the keyword cells of the folder grid with the remembered keywords. Cell changes, typed
 * or made here, go through the model, whose dataChanged signal runs Edited; while the memory is in
 * use, that records the row and has Write save the memory at once. Marks and tooltips are not
 * stored: MoreData works them out at each request by comparing the cell with the memory. What a
 * scan's pass has read comes in through Take.
 */
#include "ui/RememberedKeywords.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QItemSelectionModel>
#include <QLocale>
#include <utility>

#include "engine/job/FolderScan.h"
#include "engine/job/Tables.h"
#include "engine/job/TextGrid.h"
#include "ui/FolderGrid.h"
#include "ui/TextGridModel.h"
#include "ui/WrappedTextDelegate.h"

using namespace kwgen::folder_table;

namespace {

// Dark teal: set apart from the grid's black text, readable on white.
const QColor kRememberedColour(0, 110, 120);

// The ISO form (yyyy-MM-dd) is what MoreData parses back for the tooltip, so the two must change
// together.
std::string Today() {
    return QDate::currentDate().toString(Qt::ISODate).toStdString();
}

// The cast is unchecked: the grid's model has to be the TextGridModel itself, not a proxy around
// it.
TextGridModel& ModelOf(const FolderGrid& grid) {
    return *static_cast<TextGridModel*>(grid.model());
}

}  // namespace

RememberedKeywords::RememberedKeywords(kwgen::TextGrid& folderTable, FolderGrid& grid,
                                       QObject* parent)
    : QObject(parent),
      table_(folderTable),
      grid_(grid),
      proposalAction_(new QAction(QStringLiteral("&Put the proposed keywords back"), &grid)) {
    proposalAction_->setObjectName(QStringLiteral("PutProposalBack"));
    proposalAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    // Cell editors are children of the grid, so the key also works while one has the focus.
    proposalAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid.addAction(proposalAction_);
    connect(proposalAction_, &QAction::triggered, this,
            [this] { PutProposalBack(grid_.currentIndex().row()); });

    TextGridModel& model = ModelOf(grid);
    model.SetMoreData([this](const QModelIndex& index, int role) { return MoreData(index, role); });
    // Only an edit reaching its cell changes a single cell; the passes reset the model.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Changes made by SetUse and PutProposalBack arrive here too, not only typed ones.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    Edited(row);
                }
                UpdateAction();
            });
    connect(&model, &QAbstractItemModel::modelReset, this, &RememberedKeywords::UpdateAction);
    connect(grid.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &RememberedKeywords::UpdateAction);
    // No signal has fired yet, so the action's first state is set by hand.
    UpdateAction();
}

RememberedKeywords::Loaded RememberedKeywords::Read(const QString& gedFile) {
    // Works on a local Loaded and touches no member, which is what lets it run beside the window's
    // thread.
    Loaded loaded{KeywordMemoryStore(gedFile), {}, {}, {}};
    loaded.memory = loaded.store.Load(loaded.notice, loaded.detail);
    return loaded;
}

void RememberedKeywords::Take(Loaded loaded) {
    store_ = std::move(loaded.store);
    memory_ = std::move(loaded.memory);
    // A failed write belonged to the file before. Left set, the flag would let the next good write
    // clear the notice that came with this load.
    writeFailed_ = false;
    SetNotice(loaded.notice, loaded.detail);
    UpdateAction();
}

void RememberedKeywords::SetUse(bool use) {
    if (use == use_) {
        return;
    }
    // Set before the loop, because each setData leads to Edited, which reads it: when the memory
    // is switched off, the proposals put back must not be recorded as the user's edits.
    use_ = use;
    // Through the model, so the grid shows them; while out of use they are not recorded.
    TextGridModel& model = ModelOf(grid_);
    for (const auto& [row, text] : memory_.Changes(table_, use)) {
        model.setData(model.index(row, kKeywordsColumn), ModelOf(grid_).Codec().Decode(text),
                      Qt::EditRole);
    }
    // A mark depends on the choice as well as on the text.
    grid_.viewport()->update();
}

void RememberedKeywords::RememberChoice(std::optional<kwgen::Encoding> choice) {
    if (memory_.SetChoice(choice)) {
        Write();
    }
}

void RememberedKeywords::Finished() {
    // use_ is tested first, so RecordTable does not run at all while the memory is out of use.
    if (use_ && memory_.RecordTable(table_, Today())) {
        Write();
    }
}

void RememberedKeywords::PutProposalBack(int row) {
    // Without a current cell the action would hand over row -1, which stops here.
    if (row < kFirstRow || row >= table_.RowCount()) {
        return;
    }
    // Not tied to use_, so a folder can be forgotten while the memory is out of use. It comes
    // before the cell is set, since that change reaches Edited and may record the row anew.
    if (memory_.Forget(table_.Cells(kKeyColumn, row))) {
        Write();
    }
    TextGridModel& model = ModelOf(grid_);
    const QModelIndex index = model.index(row, kKeywordsColumn);
    model.setData(
        index,
        ModelOf(grid_).Codec().Decode(kwgen::DefaultKeywordText(table_.Cells(kKeyColumn, row))),
        Qt::EditRole);
    // An editor open on the cell shows the proposal too, so it cannot write the old text back.
    if (QWidget* editor = grid_.indexWidget(index)) {
        grid_.itemDelegateForIndex(index)->setEditorData(editor, index);
    }
}

QVariant RememberedKeywords::MoreData(const QModelIndex& index, int role) const {
    if (index.column() != kKeywordsColumn) {
        return {};
    }
    const kwgen::RememberedFolder* folder = nullptr;
    switch (role) {
        case Qt::ForegroundRole:
            return ShownFolder(index.row()) != nullptr ? QVariant(kRememberedColour) : QVariant();
        case WrappedTextDelegate::kMarkRole:
            return ShownFolder(index.row()) != nullptr;
        case Qt::ToolTipRole:
            folder = ShownFolder(index.row());
            if (folder == nullptr) {
                return {};
            }
            // Both texts go into one arg call, which fills the places in a single pass: a proposal
            // that itself contains "%1" is shown as it is.
            return QStringLiteral("Your keywords from %1; the proposal was: %2")
                .arg(QLocale().toString(
                         QDate::fromString(QString::fromStdString(folder->date), Qt::ISODate),
                         QLocale::ShortFormat),
                     ModelOf(grid_).Codec().Decode(folder->proposal));
        default:
            return {};
    }
}

const kwgen::RememberedFolder* RememberedKeywords::ShownFolder(int row) const {
    if (!use_ || row < kFirstRow || row >= table_.RowCount()) {
        return nullptr;
    }
    // The text must match exactly. With "Garden" remembered, a cell showing "Garden, summer" gives
    // null and so has neither mark nor tooltip.
    const kwgen::RememberedFolder* folder = memory_.Find(table_.Cells(kKeyColumn, row));
    return folder != nullptr && folder->keywords == table_.Cells(kKeywordsColumn, row) ? folder
                                                                                       : nullptr;
}

void RememberedKeywords::Edited(int row) {
    if (!use_ || row < kFirstRow || row >= table_.RowCount()) {
        return;
    }
    // A view, not a copy: the table's key text must stay unchanged until Record is done.
    const std::string_view key = table_.Cells(kKeyColumn, row);
    if (memory_.Record(key, table_.Cells(kKeywordsColumn, row), kwgen::DefaultKeywordText(key),
                       Today())) {
        Write();
    }
}

void RememberedKeywords::Write() {
    // Save gets the whole memory and returns an empty text on success. After a failure memory_
    // still holds the edit, so the next write tries it again.
    const QString failure = store_.Save(memory_);
    if (!failure.isEmpty()) {
        writeFailed_ = true;
        SetNotice(QStringLiteral("Your keywords could not be remembered: ") + failure,
                  QDir::toNativeSeparators(store_.Path()));
    } else if (writeFailed_) {
        // Only a notice of a failed write is cleared here; one that came from loading stays
        // through good writes.
        writeFailed_ = false;
        SetNotice({}, {});
    }
}

void RememberedKeywords::UpdateAction() {
    const int row = grid_.currentIndex().row();
    const bool keywordRow = row >= kFirstRow && row < table_.RowCount() &&
                            grid_.currentIndex().column() == kKeywordsColumn;
    // Either reason is enough. A remembered folder can be forgotten even if its cell already shows
    // the proposal, and a cell that differs can be put back even if nothing is remembered, as
    // after an edit made while the memory was out of use. keywordRow comes first, so no cell is
    // read for a row outside the table.
    proposalAction_->setEnabled(keywordRow &&
                                (memory_.Find(table_.Cells(kKeyColumn, row)) != nullptr ||
                                 table_.Cells(kKeywordsColumn, row) !=
                                     kwgen::DefaultKeywordText(table_.Cells(kKeyColumn, row))));
}

void RememberedKeywords::SetNotice(const QString& notice, const QString& detail) {
    // Writes that fail again with the same reason emit the signal only once.
    if (notice != notice_ || detail != detail_) {
        notice_ = notice;
        detail_ = detail;
        emit NoticeChanged(notice_, detail_);
    }
}
