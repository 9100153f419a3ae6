#include "ui/FolderGrid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <vector>

#include "engine/job/Tables.h"
#include "ui/FrozenCellsView.h"
#include "ui/TextGridModel.h"
#include "ui/TextWidthBound.h"
#include "ui/WrappedTextDelegate.h"

namespace {

constexpr int kWriteBackMs = 200;

// Keys that Windows numbers 27 or below: they neither open the cell editor nor
// start the write-back timer.
bool IsLowKey(int key) {
    switch (key) {
        case 0:
        case Qt::Key_unknown:
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Clear:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Pause:
        case Qt::Key_CapsLock:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
    }
}

bool IsMoveKey(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

// A key that types a character: what it types is printable and neither Ctrl
// nor Alt is held.
bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    return !text.isEmpty() && text.front().isPrint() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Scrolls back one section at a time until section starts clear of the first
// fixed sections. Both directions scroll by whole sections.
void ScrollClearOfFixed(const QHeaderView& header, QScrollBar& bar, int section, int fixed) {
    const int covered = fixed > 0 ? header.sectionPosition(fixed) : 0;
    int first = bar.value();
    while (first > 0 && header.sectionPosition(section) - header.sectionPosition(first) < covered) {
        --first;
    }
    bar.setValue(first);
}

}  // namespace

FolderGrid::FolderGrid(kwgen::TextGrid& table, QWidget* parent)
    : GridView(parent),
      model_(new TextGridModel(
          table, {.fixedCols = kwgen::folder_table::kKeywordsColumn, .editable = true}, this)),
      delegate_(new WrappedTextDelegate(
          [this](const QModelIndex& index) { return hotCell_ == index; }, this)) {
    setObjectName(QStringLiteral("DirList"));
    // An edit the file cannot hold stays out of the table; the cell says why.
    connect(model_, &TextGridModel::Refused, this,
            [this](const QModelIndex& index, const QString& reason) {
                // Once the key that ended the edit is done: it would hide the tip.
                QTimer::singleShot(0, this, [this, cell = QPersistentModelIndex(index), reason] {
                    QToolTip::showText(viewport()->mapToGlobal(visualRect(cell).bottomLeft()),
                                       reason, viewport());
                });
            });
    using namespace kwgen::folder_table;
    table.SetCells(kKeyColumn, kCaptionRow, kKeyCaption);
    table.SetCells(kKeywordsColumn, kCaptionRow, kKeywordsCaption);

    // Row 0 and column 0 are the table's own cells, drawn as headings.
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(delegate_);
    setModel(model_);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FolderGrid::ShowTextInSight);
    connect(model_, &QAbstractItemModel::dataChanged, this, &FolderGrid::ShowTextInSight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The grid opens its editor itself, on a press or Tab.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    viewport()->setMouseTracking(true);
    frozen_ = {new FrozenCellsView(*this, Qt::Vertical), new FrozenCellsView(*this, Qt::Horizontal),
               new FrozenCellsView(*this, {})};
    for (FrozenCellsView* view : frozen_) {
        view->viewport()->installEventFilter(this);
    }
    ShowFixedCells();

    writeBackTimer_.setSingleShot(true);
    writeBackTimer_.setInterval(kWriteBackMs);
    connect(&writeBackTimer_, &QTimer::timeout, this, &FolderGrid::WriteBackTimedOut);
    // Rows follow their text, however it changed, and the widths it wraps in;
    // a row out of view once it is shown, so that changing many rows (the
    // remembered keywords put in or taken out) costs only the rows shown.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    if (static_cast<std::size_t>(row) < fittedIn_.size()) {
                        fittedIn_[static_cast<std::size_t>(row)] = 0;
                    }
                }
                FitShownRows();
            });
    connect(model_, &QAbstractItemModel::modelReset, this,
            [this] { fittedIn_.assign(static_cast<std::size_t>(model_->rowCount()), 0); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FolderGrid::RefitRows);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FolderGrid::FitShownRows);
    fittedIn_.assign(static_cast<std::size_t>(model_->rowCount()), 0);
    FitKeywordColumn();
}

FolderGrid::~FolderGrid() {
    // The editor may lose the focus while the widgets are torn down; nothing
    // is written back then.
    delegate_->disconnect(this);
}

void FolderGrid::CommitEdit() {
    // Written back now, nothing is left for the timer to write later.
    writeBackTimer_.stop();
    if (QWidget* editor = CellEditor()) {
        commitData(editor);
    }
}

void FolderGrid::SetEncoding(kwgen::Encoding encoding) {
    // A new encoding re-reads the table, which gives every row and column
    // its first size.
    model_->SetEncoding(encoding);
    FitKeywordColumn();
    RefitRows();
}

void FolderGrid::TableChanged() {
    model_->Refresh();
    ShowFixedCells();
    ShowTextInSight();
    FitKeywordColumn();
    RefitRows();
    if (model_->FixedRows() == kwgen::folder_table::kFirstRow) {
        setCurrentIndex(
            model_->index(kwgen::folder_table::kFirstRow, kwgen::folder_table::kKeywordsColumn));
        scrollToTop();
    }
}

void FolderGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    GridView::scrollTo(index, hint);
    if (!index.isValid()) {
        return;
    }
    if (index.row() >= model_->FixedRows()) {
        ScrollClearOfFixed(*verticalHeader(), *verticalScrollBar(), index.row(),
                           model_->FixedRows());
    }
    if (index.column() >= model_->FixedCols()) {
        ScrollClearOfFixed(*horizontalHeader(), *horizontalScrollBar(), index.column(),
                           model_->FixedCols());
    }
}

bool FolderGrid::event(QEvent* event) {
    // Hot tracking ends only when the pointer leaves the whole grid, not when
    // it crosses between the views of its fixed and scrolling cells.
    if (event->type() == QEvent::Leave) {
        SetHotCell({});
    }
    // Enter belongs to the grid, not to the window's default button.
    if (event->type() == QEvent::ShortcutOverride &&
        IsEnter(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return GridView::event(event);
}

void FolderGrid::keyPressEvent(QKeyEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // passed on by the cell editor
        return;
    }
    const int key = event->key();
    // A character typed on a selected keyword cell starts a new text there,
    // as in any grid; Ctrl+Z in the editor brings the old one back.
    const QModelIndex selected = currentIndex();
    if (TypesText(*event) && IsKeywordCell({selected.column(), selected.row()})) {
        OpenEditor({selected.column(), selected.row()});
        if (QWidget* editor = CellEditor()) {
            if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
                text->selectAll();
            }
            QKeyEvent typed(QEvent::KeyPress, key, event->modifiers(), event->text(),
                            event->isAutoRepeat(), event->count());
            QCoreApplication::sendEvent(editor, &typed);
        }
        event->accept();
        return;
    }
    // Enter opens the selected cell for editing, its text selected.
    if (IsEnter(key) && IsKeywordCell({selected.column(), selected.row()})) {
        OpenEditor({selected.column(), selected.row()});
        event->accept();
        return;
    }
    const bool hadEditor = CellEditor() != nullptr;
    KeyPressed(key);
    if (!hadEditor && CellEditor() != nullptr) {
        event->accept();  // the key that opened the editor is not entered
        return;
    }
    if (key == Qt::Key_Escape) {
        event->ignore();  // the window's Cancel
    } else if (IsMoveKey(key)) {
        GridView::keyPressEvent(event);
    } else {
        event->accept();  // Enter presses nothing; typed characters go nowhere
    }
}

bool FolderGrid::focusNextPrevChild(bool next) {
    if (!isVisible() || !hasFocus()) {
        return GridView::focusNextPrevChild(next);
    }
    TabToNextCell();  // Tab, with or without Shift, stays in the grid
    return true;
}

void FolderGrid::mousePressEvent(QMouseEvent* event) {
    Pressed(*this, event->position().toPoint());
    event->accept();
}

void FolderGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void FolderGrid::mouseMoveEvent(QMouseEvent* event) {
    PointerMoved(*this, event->position().toPoint());
    event->accept();
}

void FolderGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

bool FolderGrid::eventFilter(QObject* object, QEvent* event) {
    // Every key that reaches the cell editor counts, before the editor or the
    // delegate handles it.
    if (event->type() == QEvent::KeyPress && object == CellEditor()) {
        KeyPressed(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    // The grid's own actions' keys win over the editor's use of them.
    if (event->type() == QEvent::ShortcutOverride && object == CellEditor() &&
        IsActionKey(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    // The views of the fixed cells show the grid's cells; the grid handles
    // the mouse over them as over its own.
    const auto frozen = std::find_if(frozen_.begin(), frozen_.end(),
                                     [object](auto* view) { return view->viewport() == object; });
    if (frozen == frozen_.end()) {
        return GridView::eventFilter(object, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Pressed(**frozen, static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseMove:
            PointerMoved(**frozen, static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            return true;
        default:
            return GridView::eventFilter(object, event);
    }
}

void FolderGrid::changeEvent(QEvent* event) {
    GridView::changeEvent(event);
    // The folder column's new width leaves the keyword column another, and
    // the text takes another height.
    if (event->type() == QEvent::FontChange) {
        FitKeywordColumn();
        RefitRows();
    }
}

void FolderGrid::showEvent(QShowEvent* event) {
    GridView::showEvent(event);
    FitKeywordColumn();
    RefitRows();
}

void FolderGrid::resizeEvent(QResizeEvent* event) {
    GridView::resizeEvent(event);
    FitKeywordColumn();
    // Taller, the grid shows rows it did not.
    FitShownRows();
}

void FolderGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool tab = hint == QAbstractItemDelegate::EditNextItem ||
                     hint == QAbstractItemDelegate::EditPreviousItem;
    GridView::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    // Back to the cell's own text, which a refused edit left as it was.
    FitRowHeight(editCell_.y());
    if (tab) {
        TabToNextCell();
    }
}

bool FolderGrid::IsKeywordCell(QPoint cell) const {
    return !model_->IsFixed(cell.x(), cell.y());
}

QWidget* FolderGrid::CellEditor() const {
    return indexWidget(model_->index(editCell_.y(), editCell_.x()));
}

void FolderGrid::Pressed(QAbstractItemView& view, QPoint pos) {
    setFocus(Qt::MouseFocusReason);
    CloseEditor();
    const QModelIndex index = view.indexAt(pos);
    OpenEditor({index.column(), index.row()});
}

void FolderGrid::PointerMoved(QAbstractItemView& view, QPoint pos) {
    const QModelIndex index = view.indexAt(pos);
    const bool keyword = IsKeywordCell({index.column(), index.row()});
    view.viewport()->setCursor(keyword ? Qt::CrossCursor : Qt::ArrowCursor);
    if (index.isValid() && !keyword) {
        SetHotCell(index);
    }
}

void FolderGrid::OpenEditor(QPoint cell) {
    if (!IsKeywordCell(cell)) {
        return;
    }
    CloseEditor();
    const QModelIndex index = model_->index(cell.y(), cell.x());
    setCurrentIndex(index);
    editCell_ = cell;
    edit(index);
    if (QWidget* editor = CellEditor()) {
        editor->installEventFilter(this);
        // The row grows and shrinks with the lines typed, and the line under
        // the grid reads them.
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
            connect(text, &QPlainTextEdit::textChanged, this, [this] {
                FitRowHeight(editCell_.y());
                ShowTextInSight();
            });
        }
        ShowTextInSight();
        // The editor's usual menu, then the grid's own actions.
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor); text && !actions().isEmpty()) {
            text->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(text, &QWidget::customContextMenuRequested, this,
                    [this, text](QPoint pos) { ShowMenu(text->viewport()->mapToGlobal(pos)); });
        }
    }
}

void FolderGrid::ShowMenu(QPoint globalPos) {
    auto* text = qobject_cast<QPlainTextEdit*>(CellEditor());
    if (actions().isEmpty() ||
        (text == nullptr && !IsKeywordCell({currentIndex().column(), currentIndex().row()}))) {
        return;
    }
    QMenu* menu = text != nullptr
                      ? text->createStandardContextMenu(text->viewport()->mapFromGlobal(globalPos))
                      : new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (text != nullptr) {
        menu->addSeparator();
    }
    menu->addActions(actions());
    menu->popup(globalPos);
}

void FolderGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The press that asked for the menu opened the cell editor under it.
    ShowMenu(event->globalPos());
    event->accept();
}

bool FolderGrid::IsActionKey(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    const QList<QAction*> own = actions();
    return std::any_of(own.begin(), own.end(), [&pressed](const QAction* action) {
        return action->isEnabled() && action->shortcut() == pressed;
    });
}

void FolderGrid::ShowTextInSight() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !IsKeywordCell({current.column(), current.row()})) {
        emit TextInSight(-1, {});
        return;
    }
    const auto* text = qobject_cast<const QPlainTextEdit*>(CellEditor());
    const bool editing = text != nullptr && editCell_ == QPoint(current.column(), current.row());
    emit TextInSight(current.row(),
                     editing ? text->toPlainText() : current.data(Qt::EditRole).toString());
}

void FolderGrid::CloseEditor() {
    if (QWidget* editor = CellEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void FolderGrid::TabToNextCell() {
    if (editCell_.x() < model_->columnCount() - 1) {
        editCell_.rx() += 1;
    } else {
        editCell_.setX(model_->FixedCols());
        editCell_.setY(editCell_.y() < model_->rowCount() - 1 ? editCell_.y() + 1
                                                              : model_->FixedRows());
    }
    OpenEditor(editCell_);
}

void FolderGrid::KeyPressed(int key) {
    if (IsLowKey(key)) {
        return;
    }
    if (!IsKeywordCell(editCell_)) {
        const QModelIndex selected = currentIndex();
        OpenEditor({selected.column(), selected.row()});
    }
    if (!writeBackTimer_.isActive()) {
        writeBackTimer_.start();
    }
}

void FolderGrid::WriteBackTimedOut() {
    if (!IsKeywordCell(editCell_)) {
        return;
    }
    CommitEdit();
    if (editCell_.y() != kwgen::folder_table::kCaptionRow) {
        FitRowHeight(editCell_.y());
    }
}

void FolderGrid::FitRowHeight(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return;
    }
    // A row's height takes in the grid line below its cells.
    const int line = showGrid() ? 1 : 0;
    int height = verticalHeader()->defaultSectionSize();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto* editor = qobject_cast<const QPlainTextEdit*>(CellEditor());
    for (int col = 0; col < model_->columnCount(); ++col) {
        option.rect = QRect(0, 0, columnWidth(col) - line, rowHeight(row) - line);
        const QString text = editor != nullptr && editCell_ == QPoint(col, row)
                                 ? editor->toPlainText()
                                 : model_->index(row, col).data().toString();
        if (!text.isEmpty()) {
            height = std::max(height, WrappedTextDelegate::TextHeight(option, text) + line);
        }
    }
    if (static_cast<std::size_t>(row) < fittedIn_.size()) {
        fittedIn_[static_cast<std::size_t>(row)] = round_;
    }
    if (height != rowHeight(row)) {
        setRowHeight(row, height);
    }
    updateEditorGeometries();
}

void FolderGrid::RefitRows() {
    ++round_;
    FitShownRows();
}

void FolderGrid::FitShownRows() {
    // A hidden grid's width is not yet the one it shows at; it fits its rows
    // once shown.
    if (!isVisible() || model_->rowCount() == 0) {
        return;
    }
    // Calls visit on each row shown (the fixed rows and those in view) until
    // it returns true; returns whether it did.
    const auto anyShown = [this](const auto& visit) {
        for (int row = 0; row < std::min(model_->FixedRows(), model_->rowCount()); ++row) {
            if (visit(row)) {
                return true;
            }
        }
        const int below = rowAt(viewport()->height() - 1);
        const int last = below < 0 ? model_->rowCount() - 1 : below;
        for (int row = std::max(0, rowAt(0)); row <= last; ++row) {
            if (visit(row)) {
                return true;
            }
        }
        return false;
    };
    const auto stale = [this](int row) {
        return fittedIn_[static_cast<std::size_t>(row)] != round_;
    };
    if (!anyShown(stale)) {
        return;
    }
    const int line = showGrid() ? 1 : 0;
    const int standard = verticalHeader()->defaultSectionSize();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A font whose one line outgrows the default row leaves every row to be measured.
    option.rect = QRect(0, 0, 1 << 16, standard);
    const bool lineFits =
        WrappedTextDelegate::TextHeight(option, QStringLiteral("Xg")) + line <= standard;
    const TextWidthBound bound(option.font);
    std::vector<int> widths;
    for (int col = 0; col < model_->columnCount(); ++col) {
        widths.push_back(WrappedTextDelegate::WrapWidth(columnWidth(col) - line));
    }
    const int editRow = CellEditor() != nullptr ? editCell_.y() : -1;
    // Returns whether the row's height changed.
    const auto fit = [&](int row) {
        if (!stale(row)) {
            return false;
        }
        const int before = rowHeight(row);
        bool oneLine = lineFits && row != editRow;
        for (int col = 0; oneLine && col < model_->columnCount(); ++col) {
            oneLine = bound.SurelyFits(model_->index(row, col).data().toString(),
                                       widths[static_cast<std::size_t>(col)]);
        }
        if (!oneLine) {
            FitRowHeight(row);
        } else if (before != standard) {
            setRowHeight(row, standard);
        }
        fittedIn_[static_cast<std::size_t>(row)] = round_;
        return rowHeight(row) != before;
    };
    QScrollBar& bar = *verticalScrollBar();
    const bool atEnd = bar.value() == bar.maximum();
    bool grown = false;
    // Rows that grow push others out of view, rows that shrink bring more in.
    for (bool changed = true; changed; grown = grown || changed) {
        changed = false;
        anyShown([&](int row) {
            changed = fit(row) || changed;
            return false;
        });
    }
    // The end of the table stays in view: the last rows, grown, need a
    // scroll range that the view has yet to work out.
    if (grown && atEnd) {
        updateGeometries();
        bar.setValue(bar.maximum());
    }
}

void FolderGrid::FitKeywordColumn() {
    const int last = model_->columnCount() - 1;
    int others = 0;
    for (int col = 0; col < last; ++col) {
        others += columnWidth(col);
    }
    setColumnWidth(last, std::max(0, viewport()->width() - others));
}

void FolderGrid::SetHotCell(const QModelIndex& index) {
    if (hotCell_ != index) {
        hotCell_ = index;
        viewport()->update();
        for (FrozenCellsView* view : frozen_) {
            view->viewport()->update();
        }
    }
}

void FolderGrid::ShowFixedCells() {
    for (FrozenCellsView* view : frozen_) {
        view->SetFixed(model_->FixedRows(), model_->FixedCols());
    }
}
