/*
 * Runs EnsureRuntimeDir() with TMPDIR set to a fresh temporary folder and looks at what
 * XDG_RUNTIME_DIR holds afterwards. The data rows differ in what stands at the usual name
 * beforehand; the outcome must in each case be a real folder of the effective user with mode 0700.
 * Scoped guards put both variables back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/RuntimeDir.h"

namespace {

// Sets an environment variable while it lives; a null value unsets it.
class EnvironmentVariable final {
public:
    // The pointer is kept and used again in the destructor, so name must outlive the object, as a
    // string literal does.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~EnvironmentVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    // Tells a variable set to nothing from one not set at all, so that either state comes back.
    bool had_;
    QByteArray old_;
};

}  // namespace

// The runtime folder the program sets before Qt starts, when none is set.
class RuntimeDirTest final : public QObject {
    Q_OBJECT

private slots:
    // What stands at TMPDIR/runtime-<uid> before the start, and whether the
    // program may use that name.
    void runtimeFolder_data() {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<bool>("sameName");
        QTest::newRow("nothing") << QString() << true;
        QTest::newRow("our folder, open to all") << QStringLiteral("open folder") << true;
        QTest::newRow("a file") << QStringLiteral("file") << false;
        QTest::newRow("a link to a folder of ours") << QStringLiteral("link") << false;
    }

    void runtimeFolder() {
        QFETCH(QString, inTheWay);
        QFETCH(bool, sameName);
        QTemporaryDir root;
        const QString usual = root.filePath(QStringLiteral("runtime-%1").arg(geteuid()));
        if (inTheWay == QStringLiteral("open folder")) {
            QVERIFY(QDir().mkdir(usual));
            // Set outright, since the mode mkdir gives depends on the umask.
            QVERIFY(chmod(QFile::encodeName(usual).constData(), 0755) == 0);
        } else if (inTheWay == QStringLiteral("file")) {
            QFile file(usual);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (inTheWay == QStringLiteral("link")) {
            // The target has the right owner and mode, so only its being reached through a link
            // can rule out the usual name.
            const QString target = root.filePath(QStringLiteral("target"));
            QVERIFY(QDir().mkdir(target));
            QVERIFY(chmod(QFile::encodeName(target).constData(), 0700) == 0);
            QVERIFY(QFile::link(target, usual));
        }
        QString chosen;
        {
            const EnvironmentVariable tmp("TMPDIR", QFile::encodeName(root.path()));
            const EnvironmentVariable runtime("XDG_RUNTIME_DIR", QByteArray());
            EnsureRuntimeDir();
            // Read inside the block, because the guards restore the old values at its end.
            chosen = qEnvironmentVariable("XDG_RUNTIME_DIR");
        }
        QCOMPARE(chosen == usual, sameName);
        QVERIFY(chosen.startsWith(root.path() + u'/'));
        struct stat info {};
        // lstat does not follow links, so a chosen link would fail the S_ISDIR check even if it
        // led to a folder.
        QVERIFY(lstat(QFile::encodeName(chosen).constData(), &info) == 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(info.st_mode & 0777, 0700U);
    }

    void runtimeFolderAlreadySetIsKept() {
        QTemporaryDir root;
        const EnvironmentVariable tmp("TMPDIR", QFile::encodeName(root.path()));
        const EnvironmentVariable runtime("XDG_RUNTIME_DIR", "/run/user/elsewhere");
        EnsureRuntimeDir();
        QCOMPARE(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/elsewhere"));
        // With the variable already set, nothing may be created under TMPDIR.
        QVERIFY(QDir(root.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(RuntimeDirTest)
#include "RuntimeDirTest.moc"
