#pragma once

#include <QStyledItemDelegate>
#include <functional>

// Draws cells with their text wrapped at words (heading cells as raised
// buttons) and edits a cell in a multi-line editor that wraps too. Tab in the
// editor writes back and asks the view for the next cell (EditNextItem, also
// with Shift); Esc stays in the editor; every other way the editor closes
// writes back as the styled delegate does.
class WrappedTextDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Tells which heading cells draw their text in the highlight colour.
    using HotTest = std::function<bool(const QModelIndex&)>;

    // True for a cell that draws a small mark in its top right corner, in its
    // text colour. A cell's Qt::ForegroundRole colours its text, and its
    // Qt::ToolTipRole text is shown under the pointer, after the cell's whole
    // text when the cell cuts it.
    static constexpr int kMarkRole = Qt::UserRole + 1;

    explicit WrappedTextDelegate(HotTest isHot, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The height that shows all of the cell's text in the editor, wrapped
    // within the width of option.rect.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The same for text in place of the cell's.
    static int TextHeight(const QStyleOptionViewItem& option, const QString& text);
    // The width within which a cell of cellWidth wraps its text in the editor.
    static int WrapWidth(int cellWidth);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // A tooltip with the whole text of a cell that does not show all of it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    HotTest isHot_;
};
