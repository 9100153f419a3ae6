#include <QtTest>
#include <string_view>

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
        QTest::newRow("ends in a slash, above the period")
            << QByteArray("Cannot open a/") << QStringLiteral("Cannot open a/.");
        QTest::newRow("ends in a space") << QByteArray("Odd ") << QStringLiteral("Odd ");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ends in a non-ASCII byte")
            << QByteArray("Caf\xC3\xA9") << QString::fromUtf8("Caf\xC3\xA9.");
    }

    void failureText() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QCOMPARE(FailureText(std::string_view(message.constData(), size_t(message.size()))), shown);
    }
};

QTEST_MAIN(FailureDisplayTest)
#include "FailureDisplayTest.moc"
