#pragma once

#include <QLineEdit>
#include <QString>

class QToolButton;

// A one-line edit that names a file: typed, browsed for or dropped. Only the
// text is stored; the file name is derived from it at every read.
class FilenameEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit FilenameEdit(QWidget* parent = nullptr);

    // The path the text names: the text itself for an existing file, an
    // existing folder with a separator appended, else the text's first
    // command-line item.
    QString FileName() const;

    // Puts path into the text, in double quotes when it holds a space. Throws
    // std::runtime_error "Invalid file name - <path>" and keeps the text when
    // the name derived from a non-empty path is not a valid file name.
    void SetFileName(const QString& path);

    // Runs the open-file dialog and takes the chosen file into the text.
    void Browse();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PlaceButton();

    QToolButton* button_;
    // The dialog's starting folder and proposed name, kept between browses.
    QString initialDir_;
    QString proposedName_;
};
