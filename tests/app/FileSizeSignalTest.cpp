/*
 * Checks in a forked child that IgnoreFileSizeSignal() turns a write past the file-size limit into
 * an error the program can handle.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "app/FileSizeSignal.h"

class FileSizeSignalTest final : public QObject {
    Q_OBJECT

private slots:
    // A child that writes past its file-size limit lives on to see EFBIG.
    void WriteItselfFailsPastTheLimit() {
        QTemporaryDir dir;
        const QByteArray path = dir.filePath(QStringLiteral("big")).toLocal8Bit();
        const pid_t pid = fork();
        if (pid == 0) {
            IgnoreFileSizeSignal();
            const rlimit limit{10, 10};
            const int fd = open(path.constData(), O_WRONLY | O_CREAT, 0600);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || fd < 0) {
                // _exit runs no destructors, so the child leaves the parent's temporary folder in
                // place.
                _exit(2);
            }
            const char bytes[20] = {};
            // With 10 bytes allowed, the first write of 20 stops at 10; the second starts at the
            // limit and fails.
            const ssize_t first = write(fd, bytes, sizeof bytes);
            const ssize_t second = write(fd, bytes, sizeof bytes);
            _exit(first == 10 && second < 0 && errno == EFBIG ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // A child ended by SIGXFSZ would fail here.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(FileSizeSignalTest)
#include "FileSizeSignalTest.moc"
