#include "ui/KeywordCellDelegate.h"

#include <qdrawutil.h>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

namespace {

const QColor kEditorColour(146, 227, 254);

// Cells keep line breaks as CR LF; Qt draws and edits them as LF.
QString ForDisplay(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The editor's text with each line break as CR LF. The raw text keeps
// characters such as the no-break space that toPlainText() would change.
QString CellText(const QPlainTextEdit& editor) {
    QString text = editor.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

int WrappedHeight(const QFontMetrics& metrics, const QString& text, int width) {
    if (text.isEmpty()) {
        return 0;
    }
    const QRect bounds(0, 0, std::max(width, 1), 1 << 20);
    return metrics.boundingRect(bounds, Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

bool IsTab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

KeywordCellDelegate::KeywordCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void KeywordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool fixed = !(index.flags() & Qt::ItemIsEnabled);
    // Heading cells are disabled items; they are still drawn in normal colours.
    QPalette palette = option.palette;
    palette.setCurrentColorGroup(QPalette::Active);
    const QRect cell = option.rect;
    const QString text = ForDisplay(index.data(Qt::DisplayRole).toString());

    painter->save();
    painter->setClipRect(cell);
    QColor textColour;
    int align = Qt::AlignLeft;
    if (fixed) {
        qDrawWinButton(painter, cell, palette, false, &palette.brush(QPalette::Button));
        textColour = palette.color(hotCell_ == index ? QPalette::Highlight : QPalette::ButtonText);
        align = Qt::AlignHCenter;
    } else {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(cell, palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        textColour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    }
    const int width = cell.width() - 2;
    const int height = WrappedHeight(option.fontMetrics, text, width);
    // Vertically centred, but a text taller than its cell starts at the top.
    const int top = cell.top() + std::max(0, (cell.height() - height) / 2);
    painter->setPen(textColour);
    painter->drawText(QRect(cell.left() + 2, top, width, height), align | Qt::TextWordWrap, text);
    painter->restore();
}

QWidget* KeywordCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    auto* editor = new QPlainTextEdit(parent);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(kEditorMargin);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, kEditorColour);
    editor->setPalette(palette);
    editor_ = editor;
    return editor;
}

void KeywordCellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (editor == editor_) {
        editor_ = nullptr;
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void KeywordCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        text->setPlainText(ForDisplay(index.data(Qt::EditRole).toString()));
        text->moveCursor(QTextCursor::End);
    }
}

void KeywordCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, CellText(*text), Qt::EditRole);
    }
}

void KeywordCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool KeywordCellDelegate::SetHotCell(const QModelIndex& index) {
    if (hotCell_ == index) {
        return false;
    }
    hotCell_ = index;
    return true;
}

int KeywordCellDelegate::TextHeight(const QFontMetrics& metrics, const QString& text, int width) {
    return WrappedHeight(metrics, ForDisplay(text), width);
}

bool KeywordCellDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QPlainTextEdit*>(object);
    const bool keyEvent =
        event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (editor == nullptr || !keyEvent) {
        return QStyledItemDelegate::eventFilter(object, event);
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    const bool tab = IsTab(key);
    const bool esc = key.key() == Qt::Key_Escape;
    if (event->type() == QEvent::ShortcutOverride) {
        // These keys belong to the editor, not to the window's buttons.
        if (tab || esc || IsEnter(key)) {
            event->accept();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    emit EditorKeyPressed(key.key());
    if (tab) {
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        return true;
    }
    if (esc) {
        return true;
    }
    if (IsEnter(key)) {
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
