/*
 * Checks how a MAIN.INI text becomes a ConditionDefinition, and how a bad one is refused. Most
 * tests take one example text, change some keys with exampleWith and withKey, write it into a
 * fresh MainIniFolder and read it back through load(). Good files are compared by their fields;
 * bad ones must throw an Error with the expected words, place and kind. Some rows hold two or
 * three faults at once, which fixes the order in which the keys are checked.
 */
#include "core/definition/ConditionDefinition.h"
#include "platform/Error.h"
#include "support/MainIniFolder.h"

#include <QRandomGenerator>
#include <QTest>

using namespace joken;
using joken::test::exampleMainIni;
using joken::test::exampleWith;
using joken::test::MainIniFolder;
using joken::test::withKey;

namespace {

// These texts are compared whole with the first line of an error's description, so a reworded
// message breaks its rows. In failures() they also pick the expected kind: the first two stand for
// TypeMismatch and Overflow, the other three for InvalidSetting.
const QString kMismatch = QStringLiteral("型が一致しません。");
const QString kOverflow = QStringLiteral("オーバーフローしました。");
const QString kInvalidValue = QStringLiteral("プロパティの値が不正です。");
const QString kNoElement = QStringLiteral("コントロール配列の要素が存在しません。");
const QString kNoObject = QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");

// Returns 64 KiB of noise that can hold neither a section header nor a key, because '[' and '='
// become zero bytes. Otherwise chance could form a readable line and change which error comes
// first.
QByteArray garbage()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(20240229);
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char& c : bytes) {
        c = static_cast<char>(random.bounded(256));
        if (c == '[' || c == '=') {
            c = '\0';
        }
    }
    return bytes;
}

// Throws Error when the file is refused. Tests of good files do not catch it, so a refusal there
// fails them.
ConditionDefinition load(const MainIniFolder& folder)
{
    return loadConditionDefinition(folder.mainIni());
}

} // namespace

// Qt Test runs the private slots as tests. A slot with _data at the end of its name is not a test
// itself: it fills the table, and the test of that name then runs once per row.
class TestBuilderDefinition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Reads the unchanged example. The rows further down rely on its numbers: with two tabs, for
    // instance, TAB=3 is one too many.
    void example()
    {
        MainIniFolder folder;
        folder.write(exampleMainIni());
        const ConditionDefinition d = load(folder);
        QCOMPARE(d.caption, QStringLiteral("Sales by customer"));
        QCOMPARE(d.height, 4635.0f);
        QCOMPARE(d.width, 7905.0f);
        QCOMPARE(d.tabCount, qint16(2));
        QCOMPARE(d.tabCaptions, QStringList({ QStringLiteral("Period"), QStringLiteral("Customer") }));
        QCOMPARE(d.controlCount, qint16(4));
        QCOMPARE(d.controls.size(), 4);

        // The list counts from 0 and the CONTROL sections from 1, so controls[0] is CONTROL1 and
        // controls[3] has index 4.
        const auto& label = d.controls[0];
        QCOMPARE(label.kind, ConditionKind::Label);
        QCOMPARE(label.caption, QStringLiteral("From"));
        QCOMPARE(label.top, qint16(480));
        QCOMPARE(label.left, qint16(360));
        QCOMPARE(label.tab, qint16(1));

        QCOMPARE(d.controls[1].kind, ConditionKind::Date);
        QCOMPARE(d.controls[1].top, qint16(780));

        const auto& combo = d.controls[2];
        QCOMPARE(combo.kind, ConditionKind::Combo);
        QCOMPARE(combo.width, qint16(1815));
        QCOMPARE(combo.items, QStringList({ QStringLiteral("East"), QStringLiteral("West") }));
        QCOMPARE(combo.tab, qint16(2));

        const auto& number = d.controls[3];
        QCOMPARE(number.kind, ConditionKind::Number);
        QCOMPARE(number.width, qint16(1995));
        QCOMPARE(number.maxLength, qint16(10));
        QCOMPARE(number.index, 4);

        // The record opens with an empty entry, so that entry i is the TYPE word of CONTROL i:
        // entry 2 is "DATE", from CONTROL2.
        QCOMPARE(d.typeRecord(),
            QStringList({ QString(), QStringLiteral("LABEL"), QStringLiteral("DATE"), QStringLiteral("COMBO"),
                QStringLiteral("NUMBER") }));
    }

    void failures_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("where");

        // For rows given as text. The missing file and the binary one call newRow themselves, as
        // they need present = false or raw bytes.
        auto row = [](const char* name, const QString& ini, const QString& words, const QString& where) {
            QTest::newRow(name) << true << ini.toUtf8() << words << where;
        };
        const auto w = exampleWith;

        // failures() writes no file when present is false. A missing file then reads like an empty
        // one: HEIGHT has no value, and an empty text is not a number.
        QTest::newRow("file missing")
            << false << QByteArray() << kMismatch << QStringLiteral("MAIN.INI [FORM] HEIGHT = \"\"");
        row("empty file", QString(), kMismatch, QStringLiteral("MAIN.INI [FORM] HEIGHT = \"\""));
        QTest::newRow("binary garbage")
            << true << garbage() << kMismatch << QStringLiteral("MAIN.INI [FORM] HEIGHT = \"\"");
        row("height letters", w(QStringLiteral("FORM"), QStringLiteral("HEIGHT"), QStringLiteral("abc")),
            kMismatch, QStringLiteral("MAIN.INI [FORM] HEIGHT = \"abc\""));
        row("width empty", w(QStringLiteral("FORM"), QStringLiteral("WIDTH"), QString()), kMismatch,
            QStringLiteral("MAIN.INI [FORM] WIDTH = \"\""));
        // Forty nines are about 1e40, above the largest float of about 3.4e38. The text is a
        // number that does not fit, hence overflow and not mismatch.
        row("height too big",
            w(QStringLiteral("FORM"), QStringLiteral("HEIGHT"), QString(40, QLatin1Char('9'))), kOverflow,
            QStringLiteral("MAIN.INI [FORM] HEIGHT = \"%1\"").arg(QString(40, QLatin1Char('9'))));
        // The count is a qint16, which ends at 32767, so 40000 is a number but too large.
        row("tab count overflow",
            w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("40000")), kOverflow,
            QStringLiteral("MAIN.INI [TAB_COUNT] COUNT = \"40000\""));
        row("tab count missing",
            w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("<none>")), kMismatch,
            QStringLiteral("MAIN.INI [TAB_COUNT] COUNT = \"\""));
        row("control count letters",
            w(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("four")), kMismatch,
            QStringLiteral("MAIN.INI [CONTROL_COUNT] COUNT = \"four\""));
        row("date without top",
            w(QStringLiteral("CONTROL2"), QStringLiteral("TOP"), QStringLiteral("<none>")), kMismatch,
            QStringLiteral("MAIN.INI [CONTROL2] TOP = \"\""));
        // An unknown TYPE word does not skip the position: TOP is still required, though the word
        // gives no known kind.
        row("unknown type without top",
            withKey(w(QStringLiteral("CONTROL2"), QStringLiteral("TYPE"), QStringLiteral("CHECK")),
                QStringLiteral("CONTROL2"), QStringLiteral("TOP"), QStringLiteral("<none>")),
            kMismatch, QStringLiteral("MAIN.INI [CONTROL2] TOP = \"\""));
        row("left with a group separator",
            w(QStringLiteral("CONTROL3"), QStringLiteral("LEFT"), QStringLiteral("1,000")), kMismatch,
            QStringLiteral("MAIN.INI [CONTROL3] LEFT = \"1,000\""));
        row("item count overflow",
            w(QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("99999")), kOverflow,
            QStringLiteral("MAIN.INI [CONTROL3] ITEM_COUNT = \"99999\""));
        row("max length overflow",
            w(QStringLiteral("CONTROL4"), QStringLiteral("MAXLENGTH"), QStringLiteral("40000")), kOverflow,
            QStringLiteral("MAIN.INI [CONTROL4] MAXLENGTH = \"40000\""));
        // The example has two tabs, so 3 is the first number past the end. At the lower end -1 is
        // the first one refused, since TAB=0 loads in optionalKeys().
        row("tab above the count", w(QStringLiteral("CONTROL1"), QStringLiteral("TAB"), QStringLiteral("3")),
            kNoElement, QStringLiteral("MAIN.INI [CONTROL1] TAB = \"3\""));
        row("tab below zero", w(QStringLiteral("CONTROL2"), QStringLiteral("TAB"), QStringLiteral("-1")),
            kNoElement, QStringLiteral("MAIN.INI [CONTROL2] TAB = \"-1\""));
        row("combo without entries",
            w(QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("0")), kInvalidValue,
            QStringLiteral("MAIN.INI [CONTROL3] ITEM_COUNT = \"0\""));
        // A negative WIDTH is refused for a COMBO, and below for a TEXT, while a LABEL with
        // WIDTH=-1 loads in optionalKeys().
        row("combo negative width",
            w(QStringLiteral("CONTROL3"), QStringLiteral("WIDTH"), QStringLiteral("-5")), kInvalidValue,
            QStringLiteral("MAIN.INI [CONTROL3] WIDTH = \"-5\""));
        row("number negative max length",
            w(QStringLiteral("CONTROL4"), QStringLiteral("MAXLENGTH"), QStringLiteral("-1")), kInvalidValue,
            QStringLiteral("MAIN.INI [CONTROL4] MAXLENGTH = \"-1\""));
        row("text negative width",
            withKey(w(QStringLiteral("CONTROL4"), QStringLiteral("TYPE"), QStringLiteral("TEXT")),
                QStringLiteral("CONTROL4"), QStringLiteral("WIDTH"), QStringLiteral("-1995")),
            kInvalidValue, QStringLiteral("MAIN.INI [CONTROL4] WIDTH = \"-1995\""));
        // CONTROL_COUNT must be 0 as well, or CONTROL1 would fail first because its page does not
        // exist.
        row("no tabs",
            withKey(w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")),
                QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")),
            kNoObject, QStringLiteral("MAIN.INI [TAB_COUNT] COUNT = \"0\""));
        row("negative tab count",
            withKey(w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("-3")),
                QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")),
            kNoObject, QStringLiteral("MAIN.INI [TAB_COUNT] COUNT = \"-3\""));

        // The first error that building would meet is the one reported.
        row("no tabs: the first control's page is missing first",
            w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")), kNoElement,
            QStringLiteral("MAIN.INI [CONTROL1] TAB = \"1\""));
        row("height before the tab count",
            withKey(w(QStringLiteral("FORM"), QStringLiteral("HEIGHT"), QStringLiteral("x")),
                QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("x")),
            kMismatch, QStringLiteral("MAIN.INI [FORM] HEIGHT = \"x\""));
        // Three faults in one COMBO: WIDTH=-5, no entries, and TAB=9 with two tabs. WIDTH is
        // reported first; the next row leaves that fault out, and ITEM_COUNT comes before TAB.
        row("combo width before its entries and page",
            withKey(withKey(w(QStringLiteral("CONTROL3"), QStringLiteral("WIDTH"), QStringLiteral("-5")),
                        QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("0")),
                QStringLiteral("CONTROL3"), QStringLiteral("TAB"), QStringLiteral("9")),
            kInvalidValue, QStringLiteral("MAIN.INI [CONTROL3] WIDTH = \"-5\""));
        row("combo entries before its page",
            withKey(w(QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("0")),
                QStringLiteral("CONTROL3"), QStringLiteral("TAB"), QStringLiteral("9")),
            kInvalidValue, QStringLiteral("MAIN.INI [CONTROL3] ITEM_COUNT = \"0\""));
        // TAB=9 is a readable number, and its range is checked after the control's other keys, so
        // the unreadable MAXLENGTH is reported first.
        row("page checked after the keys of its control",
            withKey(w(QStringLiteral("CONTROL4"), QStringLiteral("TAB"), QStringLiteral("9")),
                QStringLiteral("CONTROL4"), QStringLiteral("MAXLENGTH"), QStringLiteral("x")),
            kMismatch, QStringLiteral("MAIN.INI [CONTROL4] MAXLENGTH = \"x\""));
        row("control 2 before control 3",
            withKey(w(QStringLiteral("CONTROL2"), QStringLiteral("LEFT"), QStringLiteral("x")),
                QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"), QStringLiteral("0")),
            kMismatch, QStringLiteral("MAIN.INI [CONTROL2] LEFT = \"x\""));
        // 32767 just fits a qint16, so the count itself passes. The example ends at CONTROL4, so
        // CONTROL5 has no TOP and loading stops there instead of going on to 32767.
        row("a huge count with no sections",
            w(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("32767")), kMismatch,
            QStringLiteral("MAIN.INI [CONTROL5] TOP = \"\""));
    }

    // Expects load() to throw and compares the error part by part. An accepted file ends in QFAIL,
    // which also leaves the function.
    void failures()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QString, words);
        QFETCH(QString, where);

        MainIniFolder folder;
        if (present) {
            folder.writeBytes(content);
        }
        try {
            load(folder);
            QFAIL("the definition was accepted");
        } catch (const Error& e) {
            // The words are on the first line, the place on the second, and at least one more line
            // follows. The size is checked first because lines[0] and lines[1] must exist.
            const QStringList lines = e.description().split(QLatin1Char('\n'));
            QVERIFY2(lines.size() >= 3, qPrintable(e.description()));
            QCOMPARE(lines[0], words);
            QCOMPARE(lines[1], where);
            // The place is there for code too, not only in the words.
            QCOMPARE(e.place().file, folder.mainIni());
            // Builds the start of the place line from the error's own section and key, so the
            // structured place must agree with the printed one. CONTROL3 and LEFT give "MAIN.INI
            // [CONTROL3] LEFT = ".
            QVERIFY2(
                where.startsWith(QStringLiteral("MAIN.INI [%1] %2 = ").arg(e.place().section, e.place().key)),
                qPrintable(where));
            const ErrorKind kind = words == kMismatch ? ErrorKind::TypeMismatch
                : words == kOverflow                  ? ErrorKind::Overflow
                                                      : ErrorKind::InvalidSetting;
            QCOMPARE(e.kind(), kind);
            // When there is no file, the description must also contain the path that was tried.
            if (!present) {
                QVERIFY2(e.description().contains(folder.mainIni()), qPrintable(e.description()));
            }
        }
    }

    // The message says what to write, not only what is wrong.
    void adviceSaysWhatToWrite_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("advice");
        const auto w = exampleWith;
        QTest::newRow("height") << w(QStringLiteral("FORM"), QStringLiteral("HEIGHT"), QStringLiteral("tall"))
                                << QStringLiteral("高さを twip");
        // The upper end matches the example's two tabs. A word and a number out of range must both
        // lead to this advice.
        QTest::newRow("tab of a control") << w(QStringLiteral("CONTROL2"), QStringLiteral("TAB"),
            QStringLiteral("first")) << QStringLiteral("1 から 2 まで");
        QTest::newRow("tab out of range") << w(QStringLiteral("CONTROL2"), QStringLiteral("TAB"),
            QStringLiteral("5")) << QStringLiteral("1 から 2 まで");
        QTest::newRow("list entries") << w(QStringLiteral("CONTROL3"), QStringLiteral("ITEM_COUNT"),
            QStringLiteral("0")) << QStringLiteral("ITEM_TEXT1=");
        QTest::newRow("negative width") << w(QStringLiteral("CONTROL3"), QStringLiteral("WIDTH"),
            QStringLiteral("-5")) << QStringLiteral("WIDTH=1815");
        QTest::newRow("no tabs") << withKey(
            w(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0")),
            QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), QStringLiteral("0"))
                                 << QStringLiteral("[TAB1] に CAPTION=");
    }
    void adviceSaysWhatToWrite()
    {
        QFETCH(QString, ini);
        QFETCH(QString, advice);
        MainIniFolder folder;
        folder.write(ini);
        try {
            load(folder);
            QFAIL("the definition was accepted");
        } catch (const Error& e) {
            QVERIFY2(e.description().contains(advice), qPrintable(e.description()));
        }
    }

    // A long value is shortened but keeps its start. The text up to the opening quote takes 25
    // characters, so fewer than 75 are left for the 500 letters.
    void longValueIsCutInTheMessage()
    {
        MainIniFolder folder;
        folder.write(exampleWith(QStringLiteral("FORM"), QStringLiteral("WIDTH"),
            QString(500, QLatin1Char('x')) + QStringLiteral("\x01")));
        try {
            load(folder);
            QFAIL("the definition was accepted");
        } catch (const Error& e) {
            const QString where = e.description().split(QLatin1Char('\n')).value(1);
            QVERIFY2(where.size() < 100, qPrintable(where));
            QVERIFY(where.startsWith(QStringLiteral("MAIN.INI [FORM] WIDTH = \"xxx")));
        }
    }

    // Type words are matched by exact case, and an unknown word gives the kind None without an
    // error. Its control stays in the list, so CONTROL3 is still controls[2].
    void typeRecordKeepsEveryWord()
    {
        // "Label" is not "LABEL": no control, but the index and the word are kept.
        MainIniFolder folder;
        QString ini = withKey(
            exampleMainIni(), QStringLiteral("CONTROL1"), QStringLiteral("TYPE"), QStringLiteral("Label"));
        ini = withKey(ini, QStringLiteral("CONTROL2"), QStringLiteral("TYPE"), QStringLiteral("CHECK"));
        // An unknown word is never moved onto a page, so its page is not checked.
        ini = withKey(ini, QStringLiteral("CONTROL2"), QStringLiteral("TAB"), QStringLiteral("99"));
        folder.write(ini);
        const ConditionDefinition d = load(folder);
        QCOMPARE(d.controls.size(), 4);
        QCOMPARE(d.controls[0].kind, ConditionKind::None);
        QCOMPARE(d.controls[0].caption, QString()); // nothing more read for it
        QCOMPARE(d.controls[1].kind, ConditionKind::None);
        QCOMPARE(d.controls[2].kind, ConditionKind::Combo);
        QCOMPARE(d.typeRecord(),
            QStringList({ QString(), QStringLiteral("Label"), QStringLiteral("CHECK"),
                QStringLiteral("COMBO"), QStringLiteral("NUMBER") }));
    }

    // A fraction is rounded to the nearest whole number, and a half goes to the even neighbour:
    // 100.5 gives 100, but 101.5 gives 102. Blanks around the number are ignored.
    void halvesRoundToEven_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<int>("expected");
        QTest::newRow("100.5") << QStringLiteral("100.5") << 100;
        QTest::newRow("101.5") << QStringLiteral("101.5") << 102;
        QTest::newRow("-0.5") << QStringLiteral("-0.5") << 0;
        QTest::newRow("blanks") << QStringLiteral("  480  ") << 480;
    }
    void halvesRoundToEven()
    {
        QFETCH(QString, top);
        QFETCH(int, expected);
        MainIniFolder folder;
        folder.write(exampleWith(QStringLiteral("CONTROL1"), QStringLiteral("TOP"), top));
        QCOMPARE(int(load(folder).controls[0].top), expected);
    }

    void quotedCaptionLosesItsQuotes()
    {
        MainIniFolder folder;
        folder.write(exampleWith(
            QStringLiteral("CAPTION"), QStringLiteral("CAPTION"), QStringLiteral("\"Sales by customer\"")));
        QCOMPARE(load(folder).caption, QStringLiteral("Sales by customer"));
    }

    // A control count below zero means no controls, unlike a tab count below zero, which
    // failures() expects to be refused.
    void noControls_data()
    {
        QTest::addColumn<QString>("count");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-2");
    }
    void noControls()
    {
        QFETCH(QString, count);
        MainIniFolder folder;
        folder.write(exampleWith(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), count));
        const ConditionDefinition d = load(folder);
        QVERIFY(d.controls.isEmpty());
        QVERIFY(d.typeRecord().isEmpty());
        QCOMPARE(d.tabCaptions.size(), 2);
    }

    void optionalKeys()
    {
        // TAB 0 is the hidden template page; DATE and LABEL need no WIDTH;
        // a WIDTH given to a DATE is not read.
        MainIniFolder folder;
        QString ini = exampleWith(QStringLiteral("CONTROL2"), QStringLiteral("TAB"), QStringLiteral("0"));
        ini = withKey(ini, QStringLiteral("CONTROL2"), QStringLiteral("WIDTH"), QStringLiteral("abc"));
        // A COMBO with a negative WIDTH is refused in failures(); on a LABEL it must not stop the
        // load.
        ini = withKey(ini, QStringLiteral("CONTROL1"), QStringLiteral("WIDTH"), QStringLiteral("-1"));
        folder.write(ini);
        const ConditionDefinition d = load(folder);
        QCOMPARE(d.controls[1].tab, qint16(0));
        // Reading "abc" as a number would have thrown a type mismatch; the width stays 0 instead.
        QCOMPARE(d.controls[1].width, qint16(0));
    }

    // The same settings in different bytes. The caption carries the characters outside ASCII, so
    // it shows whether the encoding was recognised.
    void encodingsAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("caption");
        const QByteArray body = exampleMainIni().toUtf8();
        const QByteArray tabs = "[TAB1]\nCAPTION=";
        QByteArray utf8 = body;
        utf8.replace("CAPTION=Sales by customer", "CAPTION=売上一覧");
        QTest::newRow("UTF-8") << utf8 << QStringLiteral("売上一覧");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + utf8 << QStringLiteral("売上一覧");
        QByteArray sjis = body;
        // Put in as raw bytes, since going through toUtf8() would store UTF-8 again. The byte 0x94
        // cannot begin a UTF-8 character, so this file is not valid UTF-8 and has to be read as
        // CP932.
        sjis.replace("CAPTION=Sales by customer", "CAPTION=\x94\x84\x8F\xE3");
        QTest::newRow("CP932") << sjis << QStringLiteral("売上");
        QByteArray crlf = utf8;
        crlf.replace("\n", "\r\n");
        QTest::newRow("CR LF") << crlf << QStringLiteral("売上一覧");
        QByteArray mixed = utf8;
        // replace() changes nothing when the text is not found, so these strings must match the
        // example exactly; otherwise the row would pass as a second copy of the UTF-8 one.
        mixed.replace("HEIGHT=4635\n", "HEIGHT=4635\r\n");
        mixed.replace("[TAB1]\n", "[TAB1]\r\n");
        QTest::newRow("CR LF and LF mixed") << mixed << QStringLiteral("売上一覧");
    }
    void encodingsAndLineEnds()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, caption);
        MainIniFolder folder;
        folder.writeBytes(content);
        const ConditionDefinition d = load(folder);
        QCOMPARE(d.caption, caption);
        QCOMPARE(d.height, 4635.0f);
        // In the mixed row the HEIGHT and [TAB1] lines end in CR LF. A CR left on either could
        // spoil the number or hide the section, which the height check and this one would show.
        QCOMPARE(d.tabCaptions.value(0), QStringLiteral("Period"));
        QCOMPARE(d.controls.size(), 4);
    }

    void survivesStrangeFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray lone = exampleMainIni().toUtf8();
        lone.replace("\n", "\r");
        QTest::newRow("lone CR line ends") << lone;
        QByteArray huge = exampleMainIni().toUtf8();
        huge.replace("CAPTION=Sales by customer", "CAPTION=" + QByteArray(10 * 1024 * 1024, 'a'));
        QTest::newRow("10 MB caption") << huge;
        QTest::newRow("10 MB of one line") << QByteArray(10 * 1024 * 1024, 'z');
    }
    void survivesStrangeFiles()
    {
        // Either a definition or a definition error, never anything else.
        QFETCH(QByteArray, content);
        MainIniFolder folder;
        folder.writeBytes(content);
        try {
            const ConditionDefinition d = load(folder);
            // The limit counts bytes in the local encoding, not characters. The 10 MB caption is
            // far above it, so if that file loads, its caption must have been cut.
            QVERIFY(d.caption.toLocal8Bit().size() <= 1023);
        } catch (const Error& e) {
            QVERIFY(!e.description().isEmpty());
        }
    }
};

// No window is needed, so this main function starts no GUI application. The .moc file is included
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestBuilderDefinition)
#include "test_builder_definition.moc"
