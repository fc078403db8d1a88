/*
 * Checks the functions that recognise, decode, encode and step through text in UTF-8 and CP932.
 * Detection falls back to CP932 as soon as the bytes are not valid UTF-8, so many rows use input
 * that is broken in one encoding and readable in the other. Decoding expects the byte order mark
 * to be gone already, and undecodable bytes become U+FFFD instead of an error.
 */
#include "core/settings/TextEncoding.h"

#include <QTest>

using namespace joken;

// Lets QTest keep the enum in a data column, where values are stored by meta type.
Q_DECLARE_METATYPE(joken::TextEncoding)

class TestTextEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QString>("text"); // the bytes after any BOM, decoded
        QTest::newRow("empty") << QByteArray() << TextEncoding::Utf8 << "";
        // Plain ASCII is the same in both encodings and is reported as UTF-8.
        QTest::newRow("ASCII") << QByteArray("[A]\r\nk=v") << TextEncoding::Utf8 << "[A]\r\nk=v";
        QTest::newRow("UTF-8") << QByteArray("接続") << TextEncoding::Utf8 << "接続";
        // The literal is split because a hex escape takes in every hex digit after it, and "a" is
        // one.
        QTest::newRow("BOM") << QByteArray("\xef\xbb\xbf"
                                           "a")
                             << TextEncoding::Utf8WithBom << "a";
        QTest::newRow("CP932") << QByteArray("\x90\xda\x91\xb1") << TextEncoding::Cp932 << "接続";
        QTest::newRow("CP932 half-width kana") << QByteArray("\xb1\xb2") << TextEncoding::Cp932 << "ｱｲ";
        QTest::newRow("CP932 NEC extension") << QByteArray("\x87\x40") << TextEncoding::Cp932 << "①";
        QTest::newRow("bytes that form no character") << QByteArray("a\x80"
                                                                    "b\xff")
                                                      << TextEncoding::Cp932 << "a\uFFFDb\uFFFD";
        QTest::newRow("lead byte at the end") << QByteArray("a\x82") << TextEncoding::Cp932 << "a\uFFFD";
        // The last UTF-8 character lacks its third byte. As CP932 the remaining 0xE3 0x81 is a
        // valid pair and gives one character.
        QTest::newRow("UTF-8 cut inside a character")
            << QByteArray("a\xe3\x81") << TextEncoding::Cp932 << "a\u7E3A";
        // A strict UTF-8 check rejects this long form of "/"; in CP932 the two bytes are two
        // half-width kana.
        QTest::newRow("UTF-8 overlong form")
            << QByteArray("\xc0\xaf") << TextEncoding::Cp932 << "\uFF80\uFF6F";
        QTest::newRow("UTF-8 surrogate")
            << QByteArray("\xed\xa0\x80") << TextEncoding::Cp932 << "\u605D\uFFFD";
    }
    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextEncoding, encoding);
        QFETCH(QString, text);
        QCOMPARE(detectEncoding(bytes), encoding);
        // For encodings without a mark its size has to be 0, so that nothing is cut off.
        const QByteArray body = bytes.mid(byteOrderMark(encoding).size());
        QCOMPARE(decodeText(body, encoding), text);
    }

    // Every double-byte character of CP932 can be written back; duplicates
    // of the NEC/IBM extensions may come back as their other form.
    void cp932RoundTrip()
    {
        int checked = 0;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            // 0xA0 to 0xDF do not start a pair in CP932; the half-width kana among them are single
            // bytes.
            if (lead > 0x9F && lead < 0xE0) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                QByteArray bytes;
                bytes.append(char(lead)).append(char(trail));
                const QString text = decodeText(bytes, TextEncoding::Cp932);
                // Pairs that stand for no character are skipped, and 0x7F is never a second byte.
                if (trail == 0x7F || text.contains(QChar(0xFFFD))) {
                    continue;
                }
                QCOMPARE(text.size(), 1);
                QByteArray back;
                QVERIFY(encodeText(text, TextEncoding::Cp932, &back));
                // Texts are compared, not bytes, since a character with two codes may come back as
                // the other one.
                QCOMPARE(decodeText(back, TextEncoding::Cp932), text);
                ++checked;
            }
        }
        // Guards against a decoder that fails on nearly everything: the loop would then skip all
        // pairs and pass.
        QVERIFY(checked > 7000);
    }

    void encodeFailsOnlyWhereTheEncodingHasNoForm()
    {
        QByteArray bytes("untouched");
        QVERIFY(!encodeText(QStringLiteral("𠮷"), TextEncoding::Cp932, &bytes));
        // A failed call must leave the caller's buffer as it was.
        QCOMPARE(bytes, QByteArray("untouched"));
        QVERIFY(encodeText(QStringLiteral("𠮷"), TextEncoding::Utf8, &bytes));
        QCOMPARE(bytes, QByteArray("𠮷"));
        QVERIFY(encodeText(QStringLiteral("ｱ接続a"), TextEncoding::Cp932, &bytes));
        QCOMPARE(bytes,
            QByteArray("\xb1\x90\xda\x91\xb1"
                       "a"));
    }

    void characterLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("UTF-8") << QByteArray("aあ𠮷") << TextEncoding::Utf8 << QList<int> { 1, 3, 4 };
        // The incomplete sequence counts as one unit of two bytes, and the "a" after it is not
        // swallowed.
        QTest::newRow("UTF-8 broken") << QByteArray("\xe3\x81"
                                                    "a")
                                      << TextEncoding::Utf8 << QList<int> { 2, 1 };
        QTest::newRow("CP932 with ] and \\ as second bytes") << QByteArray(
            "\x83\x5d\x83\x5c"
            "a\xb1") << TextEncoding::Cp932 << QList<int> { 2, 2, 1, 1 };
        QTest::newRow("CP932 lead byte at the end")
            << QByteArray("a\x82") << TextEncoding::Cp932 << QList<int> { 1, 1 };
        // The LF cannot be a second byte. Taking it as one would hide the line break and join two
        // lines.
        QTest::newRow("CP932 lead byte before a line break")
            << QByteArray("\x82\n") << TextEncoding::Cp932 << QList<int> { 1, 1 };
    }
    void characterLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextEncoding, encoding);
        QFETCH(QList<int>, lengths);
        QList<int> found;
        // Each step starts where the last character ended; a length of 0 would keep the loop from
        // ending.
        for (qsizetype pos = 0; pos < bytes.size();) {
            const auto n = joken::characterLength(bytes, pos, encoding);
            found << int(n);
            pos += n;
        }
        QCOMPARE(found, lengths);
    }
};

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "test_textencoding.moc"
