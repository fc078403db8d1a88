/*
 * Runs text through CInt, IsValidDate8 and ToSlashDate and compares what comes back, or the
 * description of the Error thrown, with the expected value. Qt Test calls a slot ending in _data
 * first, then the slot of the same name once per row, so the column names and types must agree
 * with the QFETCH lines.
 */
#include "conditions/Conversions.h"
#include "conditions/DateText.h"
#include "platform/Error.h"

#include <QTest>

using namespace joken;

class TestConversions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cint_data()
    {
        QTest::addColumn<QString>("text");
        // Both markers lie outside -32768..32767, so no real result can equal them.
        QTest::addColumn<int>("expected"); // 99999 = type mismatch, 88888 = overflow
        QTest::newRow("plain") << "4635" << 4635;
        QTest::newRow("blanks") << "  12 " << 12;
        // A tie goes to the even neighbour: 100.5 gives 100, 101.5 gives 102 and -2.5 gives -2.
        QTest::newRow("half down to even") << "100.5" << 100;
        QTest::newRow("half up to even") << "101.5" << 102;
        QTest::newRow("negative half") << "-2.5" << -2;
        QTest::newRow("low edge") << "-32768" << -32768;
        QTest::newRow("high edge") << "32767" << 32767;
        // The tie goes to the even 32768, one past the high edge.
        QTest::newRow("rounds past edge") << "32767.5" << 88888;
        QTest::newRow("too big") << "40000" << 88888;
        QTest::newRow("empty") << "" << 99999;
        QTest::newRow("letters") << "abc" << 99999;
        QTest::newRow("two points") << "1.2.3" << 99999;
        QTest::newRow("sign alone") << "-" << 99999;
    }
    void cint()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        try {
            const int v = CInt(text);
            QCOMPARE(v, expected);
        } catch (const Error& e) {
            QCOMPARE(e.description(), expected == 99999 ? QStringLiteral("型が一致しません。")
                                                        : QStringLiteral("オーバーフローしました。"));
            // A row that expects a number must fail if CInt throws, whatever the text of the
            // Error.
            QVERIFY(expected == 99999 || expected == 88888);
        }
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap day") << "20240229" << true;
        QTest::newRow("common 29 Feb") << "20230229" << false;
        // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 divides by 400 and
        // has one.
        QTest::newRow("century not leap") << "19000229" << false;
        QTest::newRow("400 leap") << "20000229" << true;
        QTest::newRow("day 00") << "20240100" << false;
        QTest::newRow("month 13") << "20241301" << false;
        QTest::newRow("letters") << "abcdefgh" << false;
        QTest::newRow("seven") << "2024010" << false;
        QTest::newRow("nine") << "202401011" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("year 0") << "00000101" << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidDate8(text), valid);
    }

    void slashDate()
    {
        QCOMPARE(ToSlashDate(QStringLiteral("20240305")), QStringLiteral("2024/03/05"));
        QCOMPARE(ToSlashDate(QString()), QStringLiteral("//"));
        // No validity check here: the first four characters, the next two and the last two are
        // joined, so 56 appears twice.
        QCOMPARE(ToSlashDate(QStringLiteral("123456")), QStringLiteral("1234/56/56"));
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "test_conversions.moc"
