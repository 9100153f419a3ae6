#include "ui/FilenameEdit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QValidator>
#include <algorithm>
#include <stdexcept>

#include "ui/BrowseDialog.h"
#include "ui/FailureDisplay.h"

namespace {

constexpr int kButtonWidth = 21;

constexpr QChar kSeparator = u'/';

// Any byte but NUL may stand in a host file name; only "/" separates.
bool IsValidFileName(const QString& name) {
    return !name.isEmpty();
}

// The text up to and including its last separator.
QString FolderPart(const QString& name) {
#ifdef Q_OS_WIN
    // Windows takes either slash.
    return name.left(std::max(name.lastIndexOf(kSeparator), name.lastIndexOf(u'\\')) + 1);
#else
    return name.left(name.lastIndexOf(kSeparator) + 1);
#endif
}

bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The first item of text read as a command line: leading blanks and "" pairs
// skipped, then up to the first blank outside double quotes, quotes dropped.
QString FirstCommandLineItem(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && IsBlank(text[i])) {
            ++i;
        }
        if (i + 1 < n && text[i] == u'"' && text[i + 1] == u'"') {
            i += 2;
            continue;
        }
        break;
    }
    QString item;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c.unicode() <= 32) {
            break;
        } else {
            item += c;
        }
    }
    return item;
}

QString FileNameFromText(const QString& text) {
    const QFileInfo info(text);
    if (info.isFile()) {
        return text;
    }
    if (info.isDir()) {
        return text.endsWith(kSeparator) ? text : text + kSeparator;
    }
    return FirstCommandLineItem(text);
}

QString AddQuotes(const QString& path) {
    if (path.contains(u' ') && !path.startsWith(u'"')) {
        return u'"' + path + u'"';
    }
    return path;
}

// Keeps the text to one line: whatever arrives is cut before its first CR or LF.
class SingleLineValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        const qsizetype cr = input.indexOf(u'\r');
        const qsizetype lf = input.indexOf(u'\n');
        const qsizetype cut = cr < 0 ? lf : (lf < 0 ? cr : std::min(cr, lf));
        if (cut >= 0) {
            input.truncate(cut);
            pos = std::min(pos, static_cast<int>(cut));
        }
        return Acceptable;
    }
};

// Suggests files and folders; a relative text is matched against the current
// folder and keeps its relative form when a suggestion is picked.
class PathCompleter final : public QCompleter {
public:
    explicit PathCompleter(QLineEdit* edit) : QCompleter(edit) {
        auto* model = new QFileSystemModel(this);
        // Folders are read when typed into, not watched: a watch would look
        // into each file the save makes beside the one chosen, while it makes it.
        model->setOption(QFileSystemModel::DontWatchForChanges);
        model->setRootPath(QString());
        model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        setModel(model);
        setCompletionMode(QCompleter::PopupCompletion);
        // The completer already filters the list itself; a pointer in the list
        // counts as moving into it.
        list_ = popup();
        list_->viewport()->installEventFilter(this);
        // Folders load in the background; typing that outran them finds no
        // match, so the list is offered again once a folder has loaded.
        connect(edit, &QLineEdit::textEdited, this, [this, model](const QString& text) {
            pending_ = true;
            // Typing puts the user back in the edit.
            inList_ = false;
            // Asking for the typed folder makes the model load it.
            model->index(QFileInfo(Absolute(text)).absolutePath());
        });
        connect(model, &QFileSystemModel::directoryLoaded, this, [this, edit] {
            if (!pending_ || !edit->hasFocus() || popup()->isVisible()) {
                return;
            }
            setCompletionPrefix(edit->text());
            if (completionCount() > 0) {
                pending_ = false;
                complete();
            }
        });
    }

    QStringList splitPath(const QString& path) const override {
        return QCompleter::splitPath(Absolute(path));
    }

    // With the list open, Enter takes the highlighted suggestion only when the
    // user went into the list; otherwise the list closes and Enter goes on to
    // the window, so one press runs Next. Esc closes the list as before.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (list_ == nullptr) {
            // The list is still being made.
        } else if (watched == list_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Up:
                case Qt::Key_Down: {
                    // Up from the first suggestion goes back to the typed text.
                    const bool handled = QCompleter::eventFilter(watched, event);
                    inList_ = list_->currentIndex().isValid();
                    return handled;
                }
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    inList_ = true;
                    break;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // A refresh of the folder may drop the highlight, but the
                    // user's choice is already in the text.
                    if (!inList_) {
                        PassOnToWindow(*key);
                        return true;
                    }
                    break;
                default:
                    break;
            }
        } else if (watched == list_->viewport() && (event->type() == QEvent::MouseMove ||
                                                    event->type() == QEvent::MouseButtonPress)) {
            inList_ = true;
        } else if (watched == list_ && event->type() == QEvent::Show) {
            inList_ = false;
            pending_ = false;
        } else if (watched == list_ && event->type() == QEvent::Hide) {
            // Closed or left with Enter: a folder that loads later must not
            // bring the list back; only typing again offers it.
            pending_ = false;
        }
        return QCompleter::eventFilter(watched, event);
    }

    QString pathFromIndex(const QModelIndex& index) const override {
        QString path = QCompleter::pathFromIndex(index);
        // The model gives the name in the system's form.
        const QString current = QDir::toNativeSeparators(CurrentFolder());
        if (QDir::isRelativePath(completionPrefix()) && path.startsWith(current)) {
            path.remove(0, current.size());
        }
        return path;
    }

private:
    void PassOnToWindow(const QKeyEvent& key) {
        list_->hide();
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                       static_cast<quint16>(key.count()));
        // The edit leaves Enter unhandled, so it travels up to the wizard.
        QCoreApplication::sendEvent(widget(), &copy);
    }

    static QString Absolute(const QString& path) {
        return QDir::isRelativePath(path) ? CurrentFolder() + path : path;
    }

    static QString CurrentFolder() {
        QString folder = QDir::currentPath();
        if (!folder.endsWith(u'/')) {
            folder += u'/';
        }
        return folder;
    }

    QAbstractItemView* list_ = nullptr;
    bool pending_ = false;
    // The user moved into the open list by arrow key or mouse.
    bool inList_ = false;
};

// The first local file among the dropped URLs, or empty.
QString FirstDroppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return {};
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return QDir::toNativeSeparators(url.toLocalFile());
        }
    }
    return {};
}

}  // namespace

FilenameEdit::FilenameEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this)) {
    setValidator(new SingleLineValidator(this));
    setCompleter(new PathCompleter(this));
    setAcceptDrops(true);

    button_->setObjectName(QStringLiteral("BrowseButton"));
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    connect(button_, &QToolButton::clicked, this, &FilenameEdit::Browse);
    setTextMargins(0, 0, kButtonWidth, 0);
    PlaceButton();
}

QString FilenameEdit::FileName() const {
    return FileNameFromText(text());
}

void FilenameEdit::SetFileName(const QString& path) {
    if (!path.isEmpty() && !IsValidFileName(FileNameFromText(path))) {
        throw std::runtime_error(
            (QStringLiteral("Invalid file name - ") + path).toLocal8Bit().toStdString());
    }
    setText(AddQuotes(path));
}

void FilenameEdit::Browse() {
    const QString name = FileName();
    if (IsValidFileName(name)) {
        const QString folder = FolderPart(name);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            initialDir_ = folder;
        }
        proposedName_ = folder.size() == name.size() ? QString() : name;
    }
    const std::optional<QString> chosen =
        RunBrowseDialog(this, {QStringLiteral("Browse"), QStringLiteral("GedCom File (*.ged)"),
                               initialDir_, proposedName_});
    setFocus(Qt::OtherFocusReason);
    if (chosen) {
        const QString path = QDir::toNativeSeparators(*chosen);
        setText(AddQuotes(path));
        initialDir_ = QDir::toNativeSeparators(QFileInfo(*chosen).absolutePath());
    }
}

void FilenameEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        Browse();
        return;
    }
    // An Alt+letter that presses no button types nothing either.
    if ((event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier &&
        !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    // Enter and Esc are left unhandled, so they reach the window's buttons.
    QLineEdit::keyPressEvent(event);
}

// Suggestions for a box that left the screen with its page would stay over
// the next page and take its first key.
void FilenameEdit::hideEvent(QHideEvent* event) {
    if (completer() != nullptr) {
        completer()->popup()->hide();
    }
    QLineEdit::hideEvent(event);
}

void FilenameEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A click places the caret; a return to the window or from the suggestion
    // list keeps the selection as it was.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        selectAll();
    }
}

void FilenameEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void FilenameEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (FirstDroppedFile(event->mimeData()).isEmpty()) {
        QLineEdit::dragEnterEvent(event);
        return;
    }
    event->acceptProposedAction();
}

void FilenameEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (FirstDroppedFile(event->mimeData()).isEmpty()) {
        QLineEdit::dragMoveEvent(event);
        return;
    }
    event->acceptProposedAction();
}

void FilenameEdit::dropEvent(QDropEvent* event) {
    const QString path = FirstDroppedFile(event->mimeData());
    if (path.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    RunGuarded([this, &path] { SetFileName(path); });
}

void FilenameEdit::PlaceButton() {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    button_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth, height() - 2 * frame);
}
