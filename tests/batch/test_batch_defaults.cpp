// joken-batch with conditions that start from MAIN.INI's DEFAULT: --list
// shows the evaluated values, a run uses them against SQLite, --check and
// the run itself refuse the values that cannot be used.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// A report of a date, a list and a number condition; `form` and `date`
// are added to [FORM] and to the date's section.
QString mainIni(const QString& form, const QString& date, const QString& list = QStringLiteral("DEFAULT=西"))
{
    // CONTROL1 is a label, so the conditions are controls 2 to 4, the numbers that --list prints
    // and --set takes. An empty `form`, `date` or `list` leaves a blank line, which means that the
    // key is not set. The three texts are filled in by one arg() call, so a "%" inside one of them
    // is not replaced again. DEFAULT=250 occurs just once, and refusedValues_data relies on that
    // to swap it.
    return QStringLiteral("[CAPTION]\nCAPTION=既定値\n[FORM]\nHEIGHT=5100\nWIDTH=7905\n%1\n"
                          "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=4\n"
                          "[CONTROL1]\nTYPE=LABEL\nTOP=100\nLEFT=100\nTAB=1\nCAPTION=締め日\n"
                          "[CONTROL2]\nTYPE=DATE\nTOP=100\nLEFT=1500\nTAB=1\n%2\n"
                          "[CONTROL3]\nTYPE=COMBO\nTOP=600\nLEFT=1500\nTAB=1\nWIDTH=1500\nITEM_COUNT=2\n"
                          "ITEM_TEXT1=東\nITEM_TEXT2=西\n%3\n"
                          "[CONTROL4]\nTYPE=NUMBER\nTOP=1100\nLEFT=1500\nTAB=1\nWIDTH=1500\nMAXLENGTH=5\n"
                          "DEFAULT=250\n")
        .arg(form, date, list);
}

// The form in which the workbook shows a date, for example 2025/12/31.
QString slashed(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy/MM/dd"));
}

} // namespace

// Each test writes its own report folder through mainIni and report, then starts joken-batch on
// it. The expected dates are worked out from the current day, since the DEFAULT words are relative
// to it.
class TestBatchDefaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    // Handed to the program through XDG_STATE_HOME and looked at again at the end of
    // runUsesDefaults.
    QString m_state;

    // The tests compare the result with the exit status they expect. `out` and `err` can be left
    // out where a test does not read them.
    int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        return test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args, out, err);
    }

    // Writes a complete report and returns its folder. An existing folder is not emptied, only its
    // three files are written again, so each caller passes a name of its own.
    QString report(const QString& name, const QString& ini)
    {
        const QString folder = QDir(m_tmp.path()).filePath(name);
        QDir().mkpath(folder);
        test::writeText(folder + QStringLiteral("/MAIN.INI"), ini);
        // The three "?" take the date, the list and the number in the order of their controls; the
        // label takes none. As the query reads no table, the result is exactly the values that
        // were passed in.
        test::writeText(folder + QStringLiteral("/PRINT.SQL"), QStringLiteral("SELECT ? AS 日付, ? AS 地区, ? AS 数量"));
        // The DSN has to match the one added in initTestCase.
        test::writeText(folder + QStringLiteral("/CONNECT.INI"), QStringLiteral("[CONNECT]\nDSN=JokenDefaults\nUID=\n"));
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_odbc->addSqliteDsn(QStringLiteral("JokenDefaults"));
        // A scheduled run keeps no values: the state folder stays empty.
        m_state = QDir(m_tmp.path()).filePath(QStringLiteral("state"));
        // Set before the first run, because a child process gets the environment as it is when it
        // starts.
        qputenv("XDG_STATE_HOME", m_state.toLocal8Bit());
    }

    // --list gives each condition's evaluated value and its DEFAULT; a
    // control without one keeps the old line.
    void listShowsEvaluatedDefaults()
    {
        // The empty last argument removes the DEFAULT of the list, which makes it the control
        // without one.
        const QString folder = report(QStringLiteral("list"),
            mainIni(QStringLiteral("CLOSING_DAY=末"), QStringLiteral("DEFAULT=前月末"), QString()));
        QString out;
        QCOMPARE(run({ QStringLiteral("--list"), folder }, &out), 0);
        const QDate today = QDate::currentDate();
        // The first of this month minus one day is the end of the last month, whatever its length:
        // on 15 March 2024 this gives 1 March, then 20240229.
        const QString lastMonthEnd = QDate(today.year(), today.month(), 1).addDays(-1).toString(QStringLiteral("yyyyMMdd"));
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        // Line n of the output belongs to control n, so index 1 is CONTROL2. All three conditions
        // show the caption of CONTROL1, the only label on the form.
        QCOMPARE(lines.at(1), QStringLiteral("2\tDATE\t条件\t締め日\t%1（DEFAULT=前月末）").arg(lastMonthEnd));
        // Without a DEFAULT the value is the first entry, 東, followed by the entries to choose
        // from instead of the DEFAULT text.
        QCOMPARE(lines.at(2), QStringLiteral("3\tCOMBO\t条件\t締め日\t東（一覧: 東、西）"));
        QCOMPARE(lines.at(3), QStringLiteral("4\tNUMBER\t条件\t締め日\t250（DEFAULT=250）"));
    }

    // A run takes the defaults to the query; --set still changes them; a
    // REMEMBER=1 report neither reads nor keeps values here.
    void runUsesDefaults()
    {
        // A fiscal year that begins in month 1 ends on 31 December of the same calendar year,
        // which keeps the expected date below simple.
        const QString folder = report(QStringLiteral("run"),
            mainIni(QStringLiteral("REMEMBER=1\nFISCAL_YEAR_MONTH=1"), QStringLiteral("DEFAULT=fiscal_year_end")));
        // The first pass takes all values from MAIN.INI, the second replaces control 3 alone. Each
        // writes its own file, so the second cannot be judged by the workbook of the first.
        for (const bool set : { false, true }) {
            const QString file = QDir(m_tmp.path()).filePath(set ? QStringLiteral("set.xlsx") : QStringLiteral("run.xlsx"));
            QStringList args { QStringLiteral("-q"), QStringLiteral("-o"), file };
            if (set) {
                args << QStringLiteral("--set") << QStringLiteral("3=東");
            }
            QString err;
            QCOMPARE(run(args << folder, nullptr, &err), 0);
            test::XlsxReader book;
            QVERIFY2(book.load(file), qPrintable(book.error()));
            // Columns 1 to 3 follow the three "?" of PRINT.SQL. The date and the number must be
            // the same in both passes, as --set names only the list.
            QCOMPARE(book.cell(2, 1)->value, slashed(QDate(QDate::currentDate().year(), 12, 31)));
            QCOMPARE(book.cell(2, 2)->value, set ? QStringLiteral("東") : QStringLiteral("西"));
            QCOMPARE(book.cell(2, 3)->value, QStringLiteral("250"));
        }
        // Also true when the folder was never created, which is just as good a proof that nothing
        // was kept.
        QVERIFY(QDir(m_state).isEmpty());
    }

    // What cannot be used: --check names the section and key, and a run
    // stops at it with the same place.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // A date word that needs neither a closing day nor a fiscal year. The rows that use it
        // with a bad [FORM] key show that the key is refused even though the date does not depend
        // on it.
        const QString date = QStringLiteral("DEFAULT=今日");
        QTest::newRow("unknown word") << mainIni({}, QStringLiteral("DEFAULT=昨日")) << "date-default"
                                      << "CONTROL2" << "DEFAULT";
        // The [FORM] section has no CLOSING_DAY here, yet the finding points at the DEFAULT that
        // needs it.
        QTest::newRow("closing word without a closing day")
            << mainIni({}, QStringLiteral("DEFAULT=締め終了")) << "date-default" << "CONTROL2" << "DEFAULT";
        // Eight digits in the right form, but February 2026 has 28 days.
        QTest::newRow("no such date") << mainIni({}, QStringLiteral("DEFAULT=20260231")) << "date-default"
                                      << "CONTROL2" << "DEFAULT";
        QTest::newRow("fiscal month 13") << mainIni(QStringLiteral("FISCAL_YEAR_MONTH=13"), date)
                                         << "fiscal-year-month" << "FORM" << "FISCAL_YEAR_MONTH";
        QTest::newRow("closing day 32") << mainIni(QStringLiteral("CLOSING_DAY=32"), date) << "closing-day"
                                        << "FORM" << "CLOSING_DAY";
        // The accepted word is 末, as in listShowsEvaluatedDefaults; 月末 is not taken for it.
        QTest::newRow("closing day in words") << mainIni(QStringLiteral("CLOSING_DAY=月末"), date)
                                              << "closing-day" << "FORM" << "CLOSING_DAY";
        QTest::newRow("remember yes") << mainIni(QStringLiteral("REMEMBER=yes"), date) << "remember" << "FORM"
                                      << "REMEMBER";
        // The list holds 東 and 西 only.
        QTest::newRow("no such entry") << mainIni({}, date, QStringLiteral("DEFAULT=南")) << "default-value"
                                       << "CONTROL3" << "DEFAULT";
        QString tooLong = mainIni({}, date);
        // Six digits against MAXLENGTH=5.
        tooLong.replace(QStringLiteral("DEFAULT=250"), QStringLiteral("DEFAULT=123456"));
        QTest::newRow("number past MAXLENGTH") << tooLong << "default-value" << "CONTROL4" << "DEFAULT";
        QString notNumber = mainIni({}, date);
        // "1.2.3" is five characters long and so fits MAXLENGTH=5; it can be refused only for not
        // being a number.
        notNumber.replace(QStringLiteral("DEFAULT=250"), QStringLiteral("DEFAULT=1.2.3"));
        QTest::newRow("no number") << notNumber << "default-value" << "CONTROL4" << "DEFAULT";
    }
    void refusedValues()
    {
        QFETCH(QString, ini);
        QFETCH(QString, code);
        QFETCH(QString, section);
        QFETCH(QString, key);
        // The row's name becomes part of the folder name, for example "refused-fiscal-month-13",
        // so the rows do not share files.
        const QString folder = report(QStringLiteral("refused-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')), ini);
        QString out;
        QCOMPARE(run({ QStringLiteral("--check"), QStringLiteral("--json"), folder }, &out), 1);
        const QJsonObject checked = QJsonDocument::fromJson(out.toUtf8()).object();
        QJsonObject found;
        // Other findings may stand beside the expected one, so it is picked by its code. If it is
        // absent, `found` stays empty and the check below fails with the whole output.
        for (const QJsonValue& v : checked[QStringLiteral("findings")].toArray()) {
            if (v.toObject()[QStringLiteral("code")].toString() == code) {
                found = v.toObject();
            }
        }
        QVERIFY2(!found.isEmpty(), qPrintable(out));
        QCOMPARE(found[QStringLiteral("severity")].toString(), QStringLiteral("error"));
        QCOMPARE(found[QStringLiteral("section")].toString(), section);
        QCOMPARE(found[QStringLiteral("key")].toString(), key);
        QVERIFY(!found[QStringLiteral("advice")].toString().isEmpty());

        QString err;
        // The refusal outside --check is tested through --list, which has to evaluate the same
        // values. It ends with 2, where --check ended with 1.
        QCOMPARE(run({ QStringLiteral("--list"), folder }, nullptr, &err), 2);
        // For the first row the message must contain "[CONTROL2] DEFAULT = ", the same place that
        // --check gave.
        QVERIFY2(err.contains(QStringLiteral("[%1] %2 = ").arg(section, key)), qPrintable(err));
    }

    // The same keys written right pass --check without a word about them.
    void goodValuesPass()
    {
        // The counterpart of the refused rows: this closing word is usable because CLOSING_DAY=20
        // is set along with it.
        const QString folder = report(QStringLiteral("good"),
            mainIni(QStringLiteral("FISCAL_YEAR_MONTH=10\nCLOSING_DAY=20\nREMEMBER=0"),
                QStringLiteral("DEFAULT=前回締め開始")));
        QString out;
        QCOMPARE(run({ QStringLiteral("--check"), QStringLiteral("--json"), folder }, &out), 0);
        for (const QJsonValue& v : QJsonDocument::fromJson(out.toUtf8()).object()[QStringLiteral("findings")].toArray()) {
            // Findings about other things are allowed; one that names a DEFAULT key or the [FORM]
            // section fails the test.
            QVERIFY2(v.toObject()[QStringLiteral("key")].toString() != QLatin1String("DEFAULT")
                    && v.toObject()[QStringLiteral("section")].toString() != QLatin1String("FORM"),
                qPrintable(out));
        }
    }
};

// Starts without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestBatchDefaults)
#include "test_batch_defaults.moc"
