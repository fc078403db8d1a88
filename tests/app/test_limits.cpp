// A report at the definition's limit, 32,767 controls on one page, through
// every path: the window's build and paint, the check, Print, and
// joken-batch's --list and run.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/ConditionForm.h"
#include "core/report/ReportRun.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/MessageBox.h"
#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

constexpr int kControls = 32767;
// The controls that take a value; every other one is a label.
constexpr int kText = 2;
constexpr int kDate = 16000;
constexpr int kNumber = kControls;

QByteArray mainIni()
{
    QByteArray ini = "[CAPTION]\nCAPTION=限界\n[FORM]\nHEIGHT=6000\nWIDTH=9000\n[TAB_COUNT]\nCOUNT=1\n"
                     "[TAB1]\nCAPTION=全部\n[CONTROL_COUNT]\nCOUNT="
        + QByteArray::number(kControls) + "\n";
    ini.reserve(kControls * 64);
    for (int i = 1; i <= kControls; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Spread over the page so that controls overlap in many layers.
        const QByteArray place = "\nTOP=" + QByteArray::number(600 + (i % 60) * 60)
            + "\nLEFT=" + QByteArray::number(120 + (i % 97) * 60) + "\nTAB=1\n";
        if (i == kText) {
            ini += "[CONTROL" + n + "]\nTYPE=TEXT" + place + "WIDTH=1500\nMAXLENGTH=0\n";
        } else if (i == kDate) {
            ini += "[CONTROL" + n + "]\nTYPE=DATE" + place;
        } else if (i == kNumber) {
            ini += "[CONTROL" + n + "]\nTYPE=NUMBER" + place + "WIDTH=1500\nMAXLENGTH=10\n";
        } else {
            ini += "[CONTROL" + n + "]\nTYPE=LABEL" + place + "CAPTION=L" + n + "\n";
        }
    }
    return ini;
}

// As many tabs as a definition holds, a number field on the last one.
QByteArray mostTabsMainIni()
{
    QByteArray ini = "[CAPTION]\nCAPTION=タブの限界\n[FORM]\nHEIGHT=6000\nWIDTH=9000\n[TAB_COUNT]\nCOUNT="
        + QByteArray::number(kControls) + "\n";
    for (int n = 1; n <= kControls; ++n) {
        ini += "[TAB" + QByteArray::number(n) + "]\nCAPTION=タブ" + QByteArray::number(n) + "\n";
    }
    ini += "[CONTROL_COUNT]\nCOUNT=1\n[CONTROL1]\nTYPE=NUMBER\nTOP=600\nLEFT=240\nTAB="
        + QByteArray::number(kControls) + "\nWIDTH=1500\nMAXLENGTH=10\n";
    return ini;
}

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_folder;
    QStringList m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        m_odbc->addSqliteDsn(QStringLiteral("Limits"));
        test::writeFile(m_folder.filePath(QStringLiteral("MAIN.INI")), mainIni());
        test::writeFile(m_folder.filePath(QStringLiteral("PRINT.SQL")), "SELECT ? AS t, ? AS d, ? AS n");
        test::writeFile(m_folder.filePath(QStringLiteral("CONNECT.INI")), "[CONNECT]\nDSN=Limits\n");
        ui::setOpener([this](const QUrl& url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void cleanupTestCase() { ui::setOpener({}); }

    // Built, shown and painted; the last control is there, on a layer that
    // lets clicks through to the controls below it; the check and Print
    // walk to the last index.
    void windowAtTheLimit()
    {
        ui::RecordingPresenter boxes;
        ReportRun run(m_folder.path());
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY2(window, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(run.definition().controls.size(), kControls);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->grab().isNull()); // painting every sibling

        ConditionForm& form = window->conditionForm();
        ConditionField* number = form.numberField(kNumber);
        QVERIFY(number && number->isVisible());
        // The first text field lies under thousands of later labels' layers:
        // a click on it still reaches it.
        QLineEdit* text = form.textField(kText);
        QWidget* hit = window->childAt(text->mapTo(window.get(), QPoint(3, text->height() / 2)));
        QVERIFY(hit);
        QVERIFY2(hit->objectName() != QLatin1String("layerZyouken"), "a layer took the click");
        QVERIFY(hit == text || text->isAncestorOf(hit) || qobject_cast<QLabel*>(hit));

        number->setText(QStringLiteral("1.2.3"));
        window->print();
        QCOMPARE(boxes.texts(), QStringList { QStringLiteral("数値として正しくありません。") });
        QTRY_VERIFY(number->hasFocus());

        boxes.clear();
        number->setText(QStringLiteral("42"));
        text->setText(QStringLiteral("限界"));
        form.dateField(kDate)->setText(QStringLiteral("20261231"));
        run.connect(ConnectSettings { QStringLiteral("Limits"), {}, {} });
        m_opened.clear();
        window->print();
        QVERIFY2(boxes.messages.empty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(m_opened.size(), 1);
        test::XlsxReader book;
        QVERIFY(book.load(m_opened[0]));
        QCOMPARE(book.cell(2, 1)->value, QStringLiteral("限界"));
        QCOMPARE(book.cell(2, 2)->value, QStringLiteral("2026/12/31"));
        QCOMPARE(book.cell(2, 3)->value, QStringLiteral("42"));
        window->close();
    }

    // 32,767 tabs: built and shown; the last one selected scrolls into
    // view with its page, and a click on a caption in view selects it.
    void windowWithTheMostTabs()
    {
        QTemporaryDir folder;
        test::writeFile(folder.filePath(QStringLiteral("MAIN.INI")), mostTabsMainIni());
        test::writeFile(folder.filePath(QStringLiteral("PRINT.SQL")), "SELECT ? AS n");
        test::writeFile(folder.filePath(QStringLiteral("CONNECT.INI")), "[CONNECT]\nDSN=Limits\n");
        ui::RecordingPresenter boxes;
        ReportRun run(folder.path());
        std::unique_ptr<MainWindow> window = startConditionWindow(run);
        QVERIFY2(window, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ConditionForm& form = window->conditionForm();
        QCOMPARE(form.tabCount(), kControls);
        QCOMPARE(form.tabKey(kControls), QStringLiteral("KEY%1").arg(kControls));

        form.selectTab(kControls);
        TabStrip* bar = form.tabFrame()->tabBar();
        QVERIFY(bar->rect().intersects(bar->tabRect(kControls - 1)));
        QVERIFY(form.numberField(1)->isVisible());
        QVERIFY(!window->grab().isNull());

        const int before = kControls - 2;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(before).center());
        QCOMPARE(form.selectedTab(), before + 1);
        QVERIFY(!form.numberField(1)->isVisible());
        window->close();
    }

    void batchAtTheLimit()
    {
        QString out;
        QString err;
        const QString program = test::binaryPath(QStringLiteral("src/batch/joken-batch"));
        QCOMPARE(
            test::runProgram(program, { QStringLiteral("--list"), m_folder.path() }, &out, &err, 120000), 0);
        const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4); // heading + 3 conditions
        QVERIFY2(
            lines.last().startsWith(QStringLiteral("%1\tNUMBER").arg(kNumber)), qPrintable(lines.last()));

        const QString file = QDir(m_folder.path()).filePath(QStringLiteral("limit.xlsx"));
        QCOMPARE(test::runProgram(program,
                     { QStringLiteral("-q"), QStringLiteral("-o"), file, QStringLiteral("--set"),
                         QStringLiteral("%1=7").arg(kNumber), m_folder.path() },
                     &out, &err, 120000),
            0);
        test::XlsxReader book;
        QVERIFY(book.load(file));
        QCOMPARE(book.cell(2, 3)->value, QStringLiteral("7"));
        // "1.2.3" is what the field takes but no number: refused at Print (3);
        // "x" the field does not take at all (2).
        for (const auto& [value, status] : { std::pair { "1.2.3", 3 }, std::pair { "x", 2 } }) {
            QCOMPARE(test::runProgram(program,
                         { QStringLiteral("-q"), QStringLiteral("-o"), file, QStringLiteral("--set"),
                             QStringLiteral("%1=%2").arg(kNumber).arg(QLatin1String(value)), m_folder.path() },
                         &out, &err, 120000),
                status);
            QVERIFY2(err.contains(QStringLiteral("条件 %1").arg(kNumber)), qPrintable(err));
        }
    }
};

QTEST_MAIN(TestLimits)
#include "test_limits.moc"
