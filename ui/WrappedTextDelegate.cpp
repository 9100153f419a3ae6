#include "ui/WrappedTextDelegate.h"

#include <qdrawutil.h>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/Contrast.h"
#include "ui/GridMetrics.h"
#include "ui/ToolTipText.h"

using namespace grid_metrics;

namespace {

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

// Lays text out in lines of width as the cell editor does: broken at word
// boundaries, and anywhere in a word wider than a line. Returns the size the
// lines take.
QSizeF LayOutLines(QTextLayout& layout, int width, Qt::Alignment align) {
    QTextOption wrap(align);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QString text = layout.text();
    layout.setText(text.replace(u'\n', QChar::LineSeparator));
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

// The size of text wrapped within width as the cell editor wraps it.
QSize WrappedSize(const QFont& font, const QString& text, int width) {
    if (text.isEmpty()) {
        return {};
    }
    QTextLayout layout(text, font);
    return LayOutLines(layout, width, Qt::AlignLeft).toSize();
}

// The height the cell's editor lays text out in at width: each paragraph a
// block, its lines with their leading, as QPlainTextEdit does. Fonts with
// fractional metrics make that more than the painted text's height.
int EditorTextHeight(const QFont& font, const QString& text, int width) {
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(std::max(width, 1));
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

bool IsTab(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

WrappedTextDelegate::WrappedTextDelegate(HotTest isHot, QObject* parent)
    : QStyledItemDelegate(parent), isHot_(std::move(isHot)) {}

void WrappedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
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
    Qt::Alignment align = Qt::AlignLeft;
    if (fixed) {
        qDrawWinButton(painter, cell, palette, false, &palette.brush(QPalette::Button));
        // A scheme's highlight is chosen for its own text, not for the button face.
        const QColor face = palette.color(QPalette::Button);
        textColour = isHot_(index) ? contrast::ReadableOn(face, palette.color(QPalette::Highlight),
                                                          contrast::kAccentRatio)
                                   : contrast::ReadableOn(face, palette.color(QPalette::ButtonText),
                                                          contrast::kTextRatio);
        align = Qt::AlignHCenter;
    } else {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(cell, palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        textColour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QVariant own = index.data(Qt::ForegroundRole);
        if (!selected && own.canConvert<QColor>()) {
            textColour = contrast::ReadableOn(palette.color(QPalette::Base), own.value<QColor>(),
                                              contrast::kTextRatio);
        }
        if (index.data(kMarkRole).toBool()) {
            const QPoint corner = cell.topRight();
            const QPolygon mark(
                {corner - QPoint(kMarkSize, 0), corner, corner + QPoint(0, kMarkSize)});
            painter->setPen(Qt::NoPen);
            painter->setBrush(textColour);
            painter->drawPolygon(mark);
        }
    }
    const int width = cell.width() - kTextInset;
    QTextLayout layout(text, option.font);
    const int height = static_cast<int>(std::ceil(LayOutLines(layout, width, align).height()));
    // Vertically centred, but a text taller than its cell starts at the top.
    const int top = cell.top() + std::max(0, (cell.height() - height) / 2);
    painter->setPen(textColour);
    layout.draw(painter, QPointF(cell.left() + kTextInset, top));
    painter->restore();
}

QSize WrappedTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {option.rect.width(), TextHeight(option, index.data(Qt::DisplayRole).toString())};
}

int WrappedTextDelegate::TextHeight(const QStyleOptionViewItem& option, const QString& text) {
    const QString shown = ForDisplay(text);
    // The editor needs one pixel beyond its last line before it stops
    // scrolling its first line away.
    const int textHeight =
        shown.isEmpty() ? 0 : EditorTextHeight(option.font, shown, WrapWidth(option.rect.width()));
    return textHeight + 2 * kEditorMargin + 1;
}

int WrappedTextDelegate::WrapWidth(int cellWidth) {
    return cellWidth - kTextInset - 2 * kEditorMargin;
}

QWidget* WrappedTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    auto* editor = new QPlainTextEdit(parent);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(kEditorMargin);
    // The fill stays light blue under a dark scheme, whose text is light too.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, kEditorColour);
    palette.setColor(
        QPalette::Text,
        contrast::ReadableOn(kEditorColour, palette.color(QPalette::Text), contrast::kTextRatio));
    editor->setPalette(palette);
    return editor;
}

void WrappedTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        const QString cell = ForDisplay(index.data(Qt::EditRole).toString());
        // A write-back from this editor leaves the caret where the user is.
        if (text->toPlainText() == cell) {
            return;
        }
        text->setPlainText(cell);
        // Typing replaces the text, as in other grids; End or an arrow keeps it.
        text->selectAll();
    }
}

void WrappedTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, CellText(*text), Qt::EditRole);
    }
}

void WrappedTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool WrappedTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = ForDisplay(index.data(Qt::DisplayRole).toString());
    const int width = option.rect.width() - kTextInset;
    const QSize needed = WrappedSize(option.font, text, width);
    const bool cut = needed.width() > width || needed.height() > option.rect.height();
    QStringList lines = cut ? text.split(QLatin1Char('\n')) : QStringList();
    const QString note = index.data(Qt::ToolTipRole).toString();
    if (!note.isEmpty()) {
        lines << note;
    }
    const QString tip = lines.isEmpty() ? QString() : ToolTipText(lines);
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    event->setAccepted(!lines.isEmpty());
    return !lines.isEmpty();
}

bool WrappedTextDelegate::eventFilter(QObject* object, QEvent* event) {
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
