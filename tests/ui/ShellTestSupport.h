#pragma once

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "HelperCheck.h"
#include "engine/files/SystemCalls.h"
#include "engine/job/KeywordJob.h"
#include "ui/EngineBytes.h"
#include "ui/FailureDisplay.h"
#include "ui/ProgramSettings.h"
#include "ui/TForm1.h"

// Two media records in two folders; LF line ends, which a save turns into CR LF.
inline const QByteArray kTwoFolders =
    "0 HEAD\n"
    "0 @M1@ OBJE\n"
    "1 _FILE media\\Holidays\\Spain\\a.jpg\n"
    "1 _KEYS beach\n"
    "0 @M2@ OBJE\n"
    "1 _FILE media\\Scans\\b.jpg\n"
    "1 _KEYS old\n"
    "0 TRLR\n";

// kTwoFolders merged with the default keyword texts and saved.
inline const QByteArray kMerged =
    "0 HEAD\r\n"
    "0 @M1@ OBJE\r\n"
    "1 _FILE media\\Holidays\\Spain\\a.jpg\r\n"
    "1 _KEYS beach,Holidays,Spain\r\n"
    "0 @M2@ OBJE\r\n"
    "1 _FILE media\\Scans\\b.jpg\r\n"
    "1 _KEYS old,Scans\r\n"
    "0 TRLR\r\n";

// What the load reports for a file that is not there: its full name in the
// system's form, and the system's own words.
inline QString MissingFileMessage(const QString& path) {
#ifdef _WIN32
    constexpr int kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
    const QString reason = FromEngineBytes(kwgen::SystemText(kFileNotFound)) + u'.';
#else
    const QString reason = QStringLiteral("No such file or directory.");
#endif
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// A temporary folder that is the current folder while it lives.
class ScratchFolder final {
public:
    ScratchFolder() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~ScratchFolder() { QDir::setCurrent(old_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString Path(const QString& name = {}) const {
        return name.isEmpty() ? dir_.path() : dir_.filePath(name);
    }
    [[nodiscard]] bool Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        HELPER_VERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        HELPER_COMPARE(file.write(bytes), qint64(bytes.size()));
        return true;
    }
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

// Collects what the failure display would show while it lives.
class FailureLog final {
public:
    FailureLog() {
        SetFailureHook([this](const QString& caption, const QString& text) {
            captions_ << caption;
            texts_ << text;
            cursorRestored_ = cursorRestored_ && QApplication::overrideCursor() == nullptr;
        });
    }
    ~FailureLog() { SetFailureHook({}); }
    FailureLog(const FailureLog&) = delete;
    FailureLog& operator=(const FailureLog&) = delete;

    const QStringList& Texts() const { return texts_; }
    const QStringList& Captions() const { return captions_; }
    // False when a box came up while the wait cursor was still set.
    bool CursorRestored() const { return cursorRestored_; }

private:
    QStringList captions_;
    QStringList texts_;
    bool cursorRestored_ = true;
};

// What the window remembers per file goes to a folder of the test's own,
// never to the user's data folder. Tests in Qt's test mode use its folder.
inline void KeepDataInScratch() {
    static const QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
}

// What the window remembers between runs (its choices, the file loaded last)
// goes to a file of the test program's own, which it starts without and keeps
// from one window to the next; never to the user's settings.
inline void KeepSettingsInScratch() {
    static const QTemporaryDir folder;
    SetProgramSettingsFile(folder.filePath(QStringLiteral("keyword-generator.conf")));
}

// Qt's test mode for a test that keeps keyword memories: they go to a folder
// of the tests' own, emptied first.
inline void UseEmptyTestFolders() {
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

// The main window, shown and active. Given the program's arguments, it starts
// with them as the program does; else its file box shows the start text.
inline std::unique_ptr<TForm1> OpenForm(const QStringList& arguments = {}) {
    KeepDataInScratch();
    KeepSettingsInScratch();
    auto form = std::make_unique<TForm1>();
    if (!arguments.isEmpty()) {
        form->StartWith(arguments);
    }
    form->show();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("window did not become active");
    }
    return form;
}

inline QWidget* Child(const QWidget& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

inline QPushButton* ButtonOf(const QWidget& form, const char* name) {
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

// The step shown: 1 to 3, 0 when the window is closed.
inline int ShownStep(const QWidget& form) {
    if (!form.isVisible()) {
        return 0;
    }
    for (int step = 1; step <= 3; ++step) {
        const QWidget* page =
            Child(form, QStringLiteral("JvWizardInteriorPage%1").arg(step).toLatin1().constData());
        if (page != nullptr && page->isVisible()) {
            return step;
        }
    }
    return -1;
}

[[nodiscard]] inline bool Click(QWidget* widget) {
    HELPER_VERIFY(widget != nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

// Sets the platform's double-click interval, which also holds off Finish,
// while it lives.
class DoubleClickInterval final {
public:
    explicit DoubleClickInterval(int ms)
        : old_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(old_); }
    DoubleClickInterval(const DoubleClickInterval&) = delete;
    DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;

private:
    int old_;
};

// A user reads the result before Finish: a press sooner after step 3 is drawn
// is taken for the end of a double click, or a key meant for step 2, and ignored.
inline void WaitPastDoubleClickInterval() {
    QCoreApplication::processEvents();  // the page is drawn
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
}

// Drops the files at paths on target, as from the desktop.
[[nodiscard]] inline bool DropFiles(QWidget* target, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    HELPER_VERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}
