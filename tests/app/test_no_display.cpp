// joken and joken-open started where there is no display: one line that
// says so and exit status 1, instead of Qt's abort. A platform that needs
// no display (offscreen) still starts them.

#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

// Runs both programs as child processes, with the display variables stripped from the environment
// and then partly set again, and judges them by exit code and standard error. Both outcomes end
// with exit code 1, so the text alone tells a refusal for want of a display from a start that got
// as far as MAIN.INI. The report folder, the link in it and the runtime directory are made once in
// initTestCase; two programs crossed with five environments give ten rows.
class TestNoDisplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;

    // A report folder whose MAIN.INI joken refuses with a mark of its own:
    // when the mark is told, the program got past its start.
    QString reportFolder() const { return m_tmp.filePath(QStringLiteral("月次 レポート")); }
    // The process id keeps the mark apart between test runs going on side by side, yet the same
    // from initTestCase to the check.
    static QByteArray mark() { return "目印-" + QByteArray::number(QCoreApplication::applicationPid()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(QDir().mkpath(reportFolder()));
        QFile ini(reportFolder() + QStringLiteral("/MAIN.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[CAPTION]\nCAPTION=確認\n\n[FORM]\nHEIGHT=" + mark() + "\nWIDTH=7905\n");
        ini.close();
        // joken is started without arguments through this link in the report folder, whereas
        // joken-open is given the folder as its argument.
        QVERIFY(QFile::link(
            test::binaryPath(QStringLiteral("src/app/joken")), reportFolder() + QStringLiteral("/joken")));
        QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("runtime"))));
    }

    void tellsThatThereIsNoDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("environment"); // NAME=value over one without any display
        QTest::addColumn<bool>("displayless");
        const QList<std::tuple<const char*, QStringList, bool>> cases {
            { "nothing set", {}, true },
            { "empty names", { QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=") }, true },
            { "a platform that needs a display", { QStringLiteral("QT_QPA_PLATFORM=xcb") }, true },
            { "offscreen", { QStringLiteral("QT_QPA_PLATFORM=offscreen") }, false },
            { "offscreen after one that needs a display",
                { QStringLiteral("QT_QPA_PLATFORM=wayland;offscreen") }, false },
        };
        for (const char* program : { "joken", "joken-open" }) {
            for (const auto& [name, environment, displayless] : cases) {
                QTest::addRow("%s, %s", program, name)
                    << QString::fromLatin1(program) << environment << displayless;
            }
        }
    }
    void tellsThatThereIsNoDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, environment);
        QFETCH(bool, displayless);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Whatever the session running the test has set is taken out first, so a row sees its own
        // settings alone.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
            env.remove(QString::fromLatin1(name));
        }
        for (const QString& setting : environment) {
            // Splits at the first "=": "DISPLAY=" becomes a variable that is set but empty, which
            // has to count as no display just like one not set.
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        }
        // An empty runtime directory: Wayland clients look there for a default socket even without
        // WAYLAND_DISPLAY, and would find the one of a running desktop.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_tmp.filePath(QStringLiteral("runtime")));

        QProcess p;
        p.setProcessEnvironment(env);
        if (program == QLatin1String("joken")) {
            p.start(reportFolder() + QStringLiteral("/joken"), {});
        } else {
            p.start(test::binaryPath(QStringLiteral("src/app/joken-open")), { reportFolder() });
        }
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        if (displayless) {
            QCOMPARE(err,
                program
                    + QStringLiteral(": 画面 (ディスプレイ) がありません。 (no display: "
                                     "DISPLAY/WAYLAND_DISPLAY is not set)\n"));
        } else {
            QVERIFY2(err.contains(QString::fromUtf8(mark())), qPrintable(err));
            QVERIFY2(!err.contains(QStringLiteral("ディスプレイ")), qPrintable(err));
        }
    }
};

// No GUI application is made here, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestNoDisplay)
#include "test_no_display.moc"
