/*
 * Checks the text shown for an engine failure, and the conversion of file names to the engine's
 * bytes and back. Both turn 8-bit engine text into a QString, and the last test joins them by
 * putting converted names inside a message.
 */
#include <QtTest>
#include <string>
#include <string_view>

#include "ui/EngineBytes.h"
#include "ui/FailureDisplay.h"

class FailureDisplayTest final : public QObject {
    Q_OBJECT

private slots:
    void failureText_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in a letter")
            << QByteArray("Stream write error") << QStringLiteral("Stream write error.");
        QTest::newRow("ends in a period") << QByteArray("Done.") << QStringLiteral("Done.");
        QTest::newRow("ends in a parenthesis")
            << QByteArray("Failed (5)") << QStringLiteral("Failed (5)");
        // The slash (0x2F) comes right after the period (0x2E) and gets one added, while the
        // parenthesis (0x29) and the space (0x20) come before it and get none.
        QTest::newRow("ends in a slash, above the period")
            << QByteArray("Cannot open a/") << QStringLiteral("Cannot open a/.");
        QTest::newRow("ends in a space") << QByteArray("Odd ") << QStringLiteral("Odd ");
        QTest::newRow("empty") << QByteArray() << QString();
        // The last byte is 0xA9, which is negative where char is signed. A signed comparison with
        // the period would then leave the period out.
        QTest::newRow("ends in a non-ASCII byte")
            << QByteArray("Caf\xC3\xA9") << QString::fromUtf8("Caf\xC3\xA9.");
    }

    void failureText() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QCOMPARE(FailureText(std::string_view(message.constData(), size_t(message.size()))), shown);
    }

    // A file the user picks must reach the engine, and come back in its
    // messages, whole: on Windows too, whose 8-bit code page would lose
    // the letters it has no room for.
    void fileNamesReachTheEngineWhole() {
        const QString names[] = {
            QStringLiteral("tree.ged"),
            QStringLiteral("M\u00FCller.ged"),
            QStringLiteral("\u03A9mega \u0141\u00F3d\u017A \u5BB6.ged"),
        };
        for (const QString& name : names) {
            const std::string bytes = ToEngineBytes(name);
            QCOMPARE(FromEngineBytes(bytes), name);
            QCOMPARE(FailureText("The file \"" + bytes + "\" is gone"),
                     QStringLiteral("The file \"%1\" is gone.").arg(name));
        }
    }
};

QTEST_MAIN(FailureDisplayTest)
#include "FailureDisplayTest.moc"
