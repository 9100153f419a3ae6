#pragma once

#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>

// Draws the folder grid's cells and gives its keyword cells a multi-line editor.
// Tab in the editor writes back and asks the view for the next cell
// (EditNextItem, also with Shift); Esc stays in the editor.
class KeywordCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit KeywordCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The open cell editor, or null.
    QPlainTextEdit* Editor() const { return editor_; }
    // Sets the heading cell whose text is drawn in the highlight colour;
    // false when it already was.
    bool SetHotCell(const QModelIndex& index);
    // The cell editor's margin around its text, on every side.
    static constexpr int kEditorMargin = 2;
    // Height of a cell's text wrapped at words within width, as the cells draw it.
    static int TextHeight(const QFontMetrics& metrics, const QString& text, int width);

signals:
    // A key reached the open editor; sent before the editor handles it.
    void EditorKeyPressed(int key);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QPlainTextEdit> editor_;
    QPersistentModelIndex hotCell_;
};
