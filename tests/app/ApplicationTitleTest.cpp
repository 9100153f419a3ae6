/*
 * Checks the title ApplicationTitle() makes from a program path: the name after the last slash,
 * cut at its first dot, with the first character kept and the rest in small letters.
 */
#include <QtTest>

#include "app/ApplicationTitle.h"

class ApplicationTitleTest final : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("title");
        QTest::newRow("the program")
            << QStringLiteral("/usr/bin/KeywordGenerator") << QStringLiteral("Keywordgenerator");
        // The dot in the folder k.d must not count: the cut falls in KEYWORD.GEN.exe, after
        // KEYWORD.
        QTest::newRow("cut at the first dot")
            << QStringLiteral("/opt/k.d/KEYWORD.GEN.exe") << QStringLiteral("Keyword");
        QTest::newRow("first character kept") << QStringLiteral("kEYS") << QStringLiteral("keys");
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("/x/\xC3\x84PFEL") << QString::fromUtf8("\xC3\x84pfel");
        QTest::newRow("dot first") << QStringLiteral("/x/.hidden") << QString();
    }

    void applicationTitle() {
        QFETCH(QString, program);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(program), title);
    }
};

QTEST_GUILESS_MAIN(ApplicationTitleTest)
#include "ApplicationTitleTest.moc"
