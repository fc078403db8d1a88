/*
 * Checks text conversions with tables of examples. Each slot ending in _data fills rows, and Qt
 * Test runs the slot of the same name once per row, which reads its columns with QFETCH. toInt16
 * and toFloat report bad text by throwing Error, so their tests accept either a returned number or
 * an exception with the right description. The number and date checks answer with a bool, and
 * slashedDate answers with text.
 */
#include "core/definition/Conversions.h"
#include "core/definition/DateText.h"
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
        // Both marks lie outside -32768 to 32767, the range the edge rows pin down, so a row that
        // expects an error cannot pass on a returned number.
        QTest::addColumn<int>("expected"); // 99999 = type mismatch, 88888 = overflow
        QTest::newRow("plain") << "4635" << 4635;
        QTest::newRow("blanks") << "  12 " << 12;
        // A half goes to the even neighbour: 100.5 gives 100, 101.5 gives 102, -2.5 gives -2, and
        // .5 further down gives 0.
        QTest::newRow("half down to even") << "100.5" << 100;
        QTest::newRow("half up to even") << "101.5" << 102;
        QTest::newRow("negative half") << "-2.5" << -2;
        QTest::newRow("low edge") << "-32768" << -32768;
        QTest::newRow("high edge") << "32767" << 32767;
        // The range applies to the rounded number: the even neighbour of 32767.5 is 32768, one
        // past the edge.
        QTest::newRow("rounds past edge") << "32767.5" << 88888;
        QTest::newRow("too big") << "40000" << 88888;
        QTest::newRow("empty") << "" << 99999;
        QTest::newRow("letters") << "abc" << 99999;
        QTest::newRow("two points") << "1.2.3" << 99999;
        QTest::newRow("sign alone") << "-" << 99999;
        QTest::newRow("point alone") << "." << 99999;
        QTest::newRow("plus sign, trailing point") << "+7." << 7;
        QTest::newRow("leading point") << ".5" << 0;
        QTest::newRow("ideographic blanks") << "\u3000"
                                               "12\u3000"
                                            << 12;
        // U+3000 counts as a blank at both ends, but the full-width digits U+FF11 and U+FF12 do
        // not count as digits.
        QTest::newRow("full-width digits") << "\uff11\uff12" << 99999;
        // 400 nines exceed the largest double, about 1.8e308. The text is still a well-formed
        // number, so the error is overflow and not type mismatch.
        QTest::newRow("beyond any double") << QString(QLatin1Char('9')).repeated(400) << 88888;
        // This is 1e-401, smaller than any double above zero, and it has to become 0 without an
        // error.
        QTest::newRow("below any double")
            << QStringLiteral("0.") + QString(QLatin1Char('0')).repeated(400) + QLatin1Char('1') << 0;
    }
    void cint()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        try {
            const int v = toInt16(text);
            QCOMPARE(v, expected);
        } catch (const Error& e) {
            QCOMPARE(e.description(),
                expected == 99999 ? QStringLiteral("型が一致しません。")
                                  : QStringLiteral("オーバーフローしました。"));
            // The compare above expects the overflow text for each value but 99999. Without this
            // check a row such as 4635 would pass if the conversion wrongly threw an overflow.
            QVERIFY(expected == 99999 || expected == 88888);
        }
    }

    void csng_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("fraction") << "1.5" << 1.5f << "";
        QTest::newRow("negative") << " -0.25 " << -0.25f << "";
        // The largest float is about 3.4028e38, so 3.4e38 still fits and 4e38 in the next row does
        // not.
        QTest::newRow("largest") << "340000000000000000000000000000000000000" << 3.4e38f << "";
        QTest::newRow("beyond single")
            << "400000000000000000000000000000000000000" << 0.0f << "オーバーフローしました。";
        QTest::newRow("exponent") << "1e5" << 0.0f << "型が一致しません。";
        QTest::newRow("empty") << "" << 0.0f << "型が一致しません。";
    }
    void csng()
    {
        QFETCH(QString, text);
        QFETCH(float, expected);
        QFETCH(QString, error);
        try {
            QCOMPARE(toFloat(text), expected);
            // Rows that expect an error carry 0.0f as a filler. If toFloat returned 0 for one of
            // them the compare would pass, so the error column must be empty as well.
            QVERIFY(error.isEmpty());
        } catch (const Error& e) {
            QCOMPARE(e.description(), error);
        }
    }

    void isNumeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("digits") << "0123" << true;
        QTest::newRow("signs and blanks") << " +1 " << true;
        QTest::newRow("trailing point") << "1." << true;
        QTest::newRow("leading point") << ".1" << true;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("exponent") << "1e3" << false;
        // Only a sign, digits and one point count, with blanks allowed around them; a comma, an
        // exponent or an inner blank makes the text no number.
        QTest::newRow("group separator") << "1,000" << false;
        QTest::newRow("blank inside") << "1 2" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks only") << "  " << false;
    }
    void isNumeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(isNumberText(text), numeric);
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
        QCOMPARE(isValidDateDigits(text), valid);
    }

    void slashDate()
    {
        QCOMPARE(slashedDate(QStringLiteral("20240305")), QStringLiteral("2024/03/05"));
        QCOMPARE(slashedDate(QString()), QStringLiteral("//"));
        // The text is cut by position and not checked. The day is the last two characters, so six
        // digits give 56 twice, and an empty text leaves just the slashes.
        QCOMPARE(slashedDate(QStringLiteral("123456")), QStringLiteral("1234/56/56"));
    }
};

QTEST_GUILESS_MAIN(TestConversions)
#include "test_conversions.moc"
