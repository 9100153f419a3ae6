/*
 * Checks the conversion between Windows-1252 bytes and QString. One test sends the 256 byte values
 * through Decode and back through Encode, and a table checks chosen characters in both directions.
 * A second table runs Encode alone, because a question mark cannot be decoded back to the
 * character it replaced.
 */
#include <QtTest>

#include "ui/Cp1252Codec.h"

class Cp1252CodecTest final : public QObject {
    Q_OBJECT

private slots:
    // The size check catches a byte that is dropped or grows into two UTF-16 units; the byte
    // comparison catches two bytes that decode to the same character.
    void everyByteComesBack() {
        std::string bytes;
        for (int b = 0; b < 256; ++b) {
            bytes.push_back(static_cast<char>(b));
        }
        const QString text = Cp1252Codec::Decode(bytes);
        QCOMPARE(text.size(), 256);
        QVERIFY(Cp1252Codec::Encode(text) == bytes);
    }

    void characters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Holidays ,2005") << QByteArray("Holidays ,2005");
        QTest::newRow("euro sign") << QStringLiteral("\u20AC") << QByteArray("\x80");
        // The literal is split because a hex escape takes in all the hex digits that follow it:
        // \x93a would be read as the one number 0x93A, too big for a char.
        QTest::newRow("quotes and dashes") << QStringLiteral("\u201Ca\u201D\u2013\u2014")
                                           << QByteArray(
                                                  "\x93"
                                                  "a\x94\x96\x97");
        QTest::newRow("capital y diaeresis") << QStringLiteral("\u0178") << QByteArray("\x9F");
        // The code page gives these five bytes no character, so they stand for the control
        // characters of the same number.
        QTest::newRow("undefined bytes") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D")
                                         << QByteArray("\x81\x8D\x8F\x90\x9D");
        QTest::newRow("latin-1 letters")
            << QStringLiteral("\u00E9t\u00E9\u00A0\u00FF") << QByteArray("\xE9t\xE9\xA0\xFF");
        QTest::newRow("line break") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
    }

    void characters() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1252Codec::Decode(bytes.toStdString()), text);
        QCOMPARE(QByteArray::fromStdString(Cp1252Codec::Encode(text)), bytes);
    }

    void unmappableBecomesQuestionMark_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Byte 0x80 already means the euro sign, so U+0080 has no byte left.
        QTest::newRow("C1 control the code page uses")
            << QStringLiteral("\u0080") << QByteArray("?");
        QTest::newRow("o double acute") << QStringLiteral("x\u0151y") << QByteArray("x?y");
        QTest::newRow("CJK") << QStringLiteral("\u4E2D\u6587") << QByteArray("??");
        QTest::newRow("beyond the basic plane is one character")
            << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }

    void unmappableBecomesQuestionMark() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(Cp1252Codec::Encode(text)), bytes);
    }
};

QTEST_APPLESS_MAIN(Cp1252CodecTest)
#include "Cp1252CodecTest.moc"
