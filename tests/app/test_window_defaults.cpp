// The window starts with MAIN.INI's DEFAULT values, and with REMEMBER=1
// with the values of the last Print that wrote a workbook: two lifetimes of
// the window on one report folder and one state folder, against SQLite.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/CheckListBox.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "app/connect/StartupConnect.h"
#include "core/report/ReportRun.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// A date, a list, a number and a text condition, each with a DEFAULT.
QString mainIni(const QString& remember, const QString& listItems = QStringLiteral("ITEM_TEXT1=東\nITEM_TEXT2=西\nITEM_TEXT3=南"),
    const QString& thirdType = QStringLiteral("NUMBER"))
{
    // The arg() call with three strings fills %1 to %3 in one pass, so a % inside a value is not
    // taken for a placeholder. An empty `remember` leaves just a blank line in [FORM]. With the
    // default list, 西 is the second entry, and DEFAULT=250 suits control 3 both as NUMBER and as
    // TEXT.
    return QStringLiteral("[CAPTION]\nCAPTION=既定値\n[FORM]\nHEIGHT=5100\nWIDTH=7905\n%1\n"
                          "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=4\n"
                          "[CONTROL1]\nTYPE=DATE\nTOP=500\nLEFT=100\nTAB=1\nDEFAULT=月初\n"
                          "[CONTROL2]\nTYPE=COMBO\nTOP=1000\nLEFT=100\nTAB=1\nWIDTH=1500\nITEM_COUNT=3\n%2\n"
                          "DEFAULT=西\n"
                          "[CONTROL3]\nTYPE=%3\nTOP=1500\nLEFT=100\nTAB=1\nWIDTH=1500\nMAXLENGTH=5\nDEFAULT=250\n"
                          "[CONTROL4]\nTYPE=TEXT\nTOP=2000\nLEFT=100\nTAB=1\nWIDTH=1500\nMAXLENGTH=0\nDEFAULT=山田\n")
        .arg(remember, listItems, thirdType);
}

// The value expected from DEFAULT=月初, worked out from today's date: on 17 March 2026 it gives
// 20260301.
QString monthStart()
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

// Each test writes a report folder, starts a window on it, prints, and starts again to see which
// values come back. The tests share m_state, and Qt Test runs them in the order declared:
// startsWithDefaults must stay first, because it checks that the state folder does not exist,
// while the later tests make the window write there.
class TestWindowDefaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    // Only the path is set up here; the folder itself is left for the window to create, so its
    // absence shows that nothing was kept.
    QString m_state;
    // Paths handed to the opener; cleared before each Print so that a size of 1 means this Print
    // wrote one workbook.
    QStringList m_opened;

    // Writes the three files of a report and returns their folder. Calling it with a new name per
    // test keeps the reports, and so their remembered values, apart.
    QString folderWith(const QString& name, const QString& ini)
    {
        const QString folder = QDir(m_tmp.path()).filePath(name);
        QDir().mkpath(folder);
        test::writeText(folder + QStringLiteral("/MAIN.INI"), ini);
        // The query returns its four parameters as columns, so a cell of the workbook shows the
        // value a condition was printed with, and no table is needed.
        test::writeText(folder + QStringLiteral("/PRINT.SQL"), QStringLiteral("SELECT ? AS 日付, ? AS 地区, ? AS 数量, ? AS 担当"));
        test::writeText(folder + QStringLiteral("/CONNECT.INI"), QStringLiteral("[CONNECT]\nDSN=JokenDefaults\nUID=\n"));
        return folder;
    }

    // The four conditions as the window shows them.
    static QStringList shown(ConditionForm& form)
    {
        QStringList texts;
        // Conditions are numbered from 1, as the CONTROL sections are, while the returned list
        // counts from 0: condition 2 is at(1).
        for (int i = 1; i <= 4; ++i) {
            texts << form.conditionText(i);
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_odbc->addSqliteDsn(QStringLiteral("JokenDefaults"));
        m_state = QDir(m_tmp.path()).filePath(QStringLiteral("state"));
        // Set before the first window starts, so that remembered values go under the temporary
        // folder and not into the state folder of whoever runs the test.
        qputenv("XDG_STATE_HOME", m_state.toLocal8Bit());
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }

    void cleanupTestCase() { ui::setOpener({}); }

    // Without REMEMBER every start shows the defaults, also after a Print.
    void startsWithDefaults()
    {
        ui::RecordingPresenter boxes;
        const QString folder = folderWith(QStringLiteral("plain"), mainIni(QString()));
        // The second pass is the real check: it starts after a Print with a changed list and must
        // still show the defaults.
        for (int start = 0; start < 2; ++start) {
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            QCOMPARE(shown(window->conditionForm()),
                QStringList({ monthStart(), QStringLiteral("西"), QStringLiteral("250"), QStringLiteral("山田") }));
            // Indexes count from 0, so 1 is ITEM_TEXT2, 西.
            QCOMPARE(window->conditionForm().list(2)->currentIndex(), 1);
            window->show();
            QVERIFY(connectAtStartup(run, window.get()));
            // Picks 東, which is not the default; had the Print kept it, the next start would show
            // 東 instead of 西.
            window->conditionForm().list(2)->setCurrentIndex(0);
            m_opened.clear();
            window->print();
            QCOMPARE(m_opened.size(), 1);
            window->close();
        }
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        // Without REMEMBER a Print must not even create the state folder.
        QVERIFY(!QDir(m_state).exists());
    }

    // REMEMBER=1: the next start shows what the last written Print used;
    // what no longer fits its control falls back to the default; a damaged
    // state file is ignored.
    void remembersTheLastPrint()
    {
        ui::RecordingPresenter boxes;
        const QString folder = folderWith(QStringLiteral("remember"), mainIni(QStringLiteral("REMEMBER=1")));
        // Each value differs from its DEFAULT, so a match after the restart cannot come from the
        // defaults. The last one is empty on purpose: an emptied text field has to come back
        // empty, not as 山田.
        const QStringList printed { QStringLiteral("20250102"), QStringLiteral("南"), QStringLiteral("7"), QString() };
        {
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            QCOMPARE(shown(window->conditionForm()).at(1), QStringLiteral("西")); // nothing kept yet
            window->show();
            QVERIFY(connectAtStartup(run, window.get()));
            ConditionForm& form = window->conditionForm();
            form.dateField(1)->setText(printed.at(0));
            // Index 2 is the third entry, 南, the one that the changed MAIN.INI later drops.
            form.list(2)->setCurrentIndex(2);
            form.numberField(3)->setText(printed.at(2));
            form.textField(4)->clear();
            m_opened.clear();
            window->print();
            QCOMPARE(m_opened.size(), 1);
            test::XlsxReader book;
            QVERIFY(book.load(m_opened.first()));
            // The list is the second placeholder of PRINT.SQL, so its value stands in the second
            // column, in the row below the headings.
            QCOMPARE(book.cell(2, 2)->value, QStringLiteral("南"));
            window->close();
        }
        // Kept for this user, beside no report file.
        QCOMPARE(QDir(m_state + QStringLiteral("/joken")).entryList(QDir::Files).size(), 1);
        // Still just MAIN.INI, PRINT.SQL and CONNECT.INI, as folderWith wrote them.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        {
            // The first window and its run ended with their block, so what appears now can only
            // come from the state file.
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            QCOMPARE(shown(window->conditionForm()), printed);
        }
        // The list lost its entry and control 3 became a text field.
        test::writeText(folder + QStringLiteral("/MAIN.INI"),
            mainIni(QStringLiteral("REMEMBER=1"), QStringLiteral("ITEM_TEXT1=東\nITEM_TEXT2=西\nITEM_TEXT3=北"),
                QStringLiteral("TEXT")));
        {
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            // Judged control by control: 20250102 still fits the date, 南 is no longer in the list
            // and gives way to 西, the 7 kept for a NUMBER is not used for a TEXT and gives way to
            // 250, and the empty text stays empty.
            QCOMPARE(shown(window->conditionForm()),
                QStringList({ printed.at(0), QStringLiteral("西"), QStringLiteral("250"), QString() }));
            // A list filled later can still pick the remembered entry.
            QCOMPARE(window->conditionForm().wantedEntry(2), QStringLiteral("南"));
        }
        // The file's name is read from the folder, not assumed; the earlier check found exactly
        // one file there.
        const QStringList files = QDir(m_state + QStringLiteral("/joken")).entryList(QDir::Files);
        // JSON that breaks off inside an array, so it cannot be parsed at all.
        test::writeText(m_state + QStringLiteral("/joken/") + files.first(), QStringLiteral("{\"folder\": [1, "));
        {
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            // All four conditions are back at their defaults, even the date and the text that the
            // previous start still took from the state file. The check of `boxes` below adds that
            // the damage raises no message.
            QCOMPARE(shown(window->conditionForm()),
                QStringList({ monthStart(), QStringLiteral("西"), QStringLiteral("250"), QStringLiteral("山田") }));
        }
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    }

    // REMEMBER=1 keeps a CHECKLIST's ticks: of a list typed into MAIN.INI
    // at once, of a list filled by its query once its entries come.
    void remembersTicks()
    {
        ui::RecordingPresenter boxes;
        // Control 1 has its entries from the start; control 2 gets them from ITEM_SQL and so has
        // nothing to tick until that query has run.
        const QString folder = folderWith(QStringLiteral("ticks"),
            QStringLiteral("[CAPTION]\nCAPTION=既定値\n[FORM]\nHEIGHT=5100\nWIDTH=7905\nREMEMBER=1\n"
                           "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=2\n"
                           "[CONTROL1]\nTYPE=CHECKLIST\nTOP=500\nLEFT=100\nTAB=1\nWIDTH=1500\nHEIGHT=900\n"
                           "ITEM_COUNT=3\nITEM_TEXT1=東\nITEM_TEXT2=西\nITEM_TEXT3=南\nNONE_CHECKED=ALL\n"
                           "[CONTROL2]\nTYPE=CHECKLIST\nTOP=1500\nLEFT=100\nTAB=1\nWIDTH=1500\nHEIGHT=900\n"
                           "ITEM_SQL=SELECT 'a' UNION ALL SELECT 'b' UNION ALL SELECT 'c'\nNONE_CHECKED=ALL\n"));
        // Replaces the four-parameter query of folderWith, as this report has two conditions. No
        // entry is called 'q', so both NOT IN tests hold whatever is ticked and the Print has a
        // row to write.
        test::writeText(folder + QStringLiteral("/PRINT.SQL"),
            QStringLiteral("SELECT 1 AS n WHERE 'q' NOT IN (?) AND 'q' NOT IN (?)"));
        const QStringList east { QStringLiteral("西"), QStringLiteral("南") };
        const QStringList letters { QStringLiteral("b") };
        // The first start ticks and prints, the second only looks.
        for (int start = 0; start < 2; ++start) {
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QVERIFY(window);
            window->show();
            QVERIFY(connectAtStartup(run, window.get()));
            // Comes after connecting, since the entries of control 2 are read from the database.
            window->startListFills();
            ConditionForm& form = window->conditionForm();
            // Processes events until the fill has ended with all three entries, or fails after the
            // timeout. Ticking or reading control 2 sooner would meet a list without entries.
            QTRY_VERIFY(!form.isListLoading(2) && form.checkList(2)->count() == 3);
            if (start == 0) {
                form.checkList(1)->setCheckedEntries(east);
                form.checkList(2)->setCheckedEntries(letters);
                m_opened.clear();
                window->print();
                QCOMPARE(m_opened.size(), 1);
            } else {
                // Nothing ticks a box in this pass, so the ticks can only be the ones kept by the
                // Print of the first.
                QCOMPARE(form.checkList(1)->checkedEntries(), east);
                QCOMPARE(form.checkList(2)->checkedEntries(), letters);
            }
            window->close();
        }
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWindowDefaults)
#include "test_window_defaults.moc"
