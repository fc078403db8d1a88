// Damaged MAIN.INI files, made from the demo report by seeded mutations, go
// through the definition reader, joken-batch --list and the window's build:
// every case ends in a definition or a clear error, never a crash or a hang,
// and nothing outside the report folder is touched.
//
//   JOKEN_FUZZ_CASES=n   how many cases (default 150)
//   JOKEN_FUZZ_SEED=s    the first seed (default 1); case k uses seed s + k
// A failure names its seed: JOKEN_FUZZ_SEED=<seed> JOKEN_FUZZ_CASES=1 runs it alone.

#include "app/Main.h"
#include "app/MainWindow.h"
#include "core/definition/ConditionDefinition.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// Values that have broken readers of numbers before.
const QByteArray kOddValues[]
    = { "", " ", "-1", "0", "32767", "32768", "-32768", "-32769", "99999999999", "1e9", "1.5", "0x10", "１２",
          "\"12\"", "'7'", "NaN", "inf", "-0", " 12 ", "\xff\xfe", QByteArray("12\0003", 4) };
const char* const kOddWords[]
    = { "LABEL", "COMBO", "TEXT", "NUMBER", "DATE", "label", "Combo", "", "BUTTON", "DATE ", "日付" };

// One mutation of the file, chosen by the generator.
QByteArray mutate(QByteArray ini, QRandomGenerator& random)
{
    QList<QByteArray> lines = ini.split('\n');
    const int steps = 1 + int(random.bounded(4));
    for (int step = 0; step < steps && !lines.isEmpty(); ++step) {
        const int at = int(random.bounded(quint32(lines.size())));
        QByteArray& line = lines[at];
        switch (random.bounded(9)) {
        case 0: // a damaged byte
            if (!line.isEmpty()) {
                line[int(random.bounded(quint32(line.size())))] = char(random.bounded(256));
            }
            break;
        case 1: // a line lost
            lines.removeAt(at);
            break;
        case 2: // a line twice
            lines.insert(at, line);
            break;
        case 3: // an odd value
            if (const qsizetype eq = line.indexOf('='); eq > 0) {
                line = line.left(eq + 1) + kOddValues[random.bounded(quint32(std::size(kOddValues)))];
            }
            break;
        case 4: // another type word
            if (line.startsWith("TYPE=")) {
                line = QByteArray("TYPE=") + kOddWords[random.bounded(quint32(std::size(kOddWords)))];
            }
            break;
        case 5: // a count that promises more than there is
            if (line.startsWith("COUNT=")) {
                line = "COUNT=" + QByteArray::number(random.bounded(2) ? 300 : 32767);
            }
            break;
        case 6: // a line cut short
            line.truncate(int(random.bounded(quint32(line.size() + 1))));
            break;
        case 7: // a section header damaged
            if (line.startsWith('[')) {
                line = random.bounded(2) ? line.mid(1) : "[" + line;
            }
            break;
        case 8: // the file ends early
            lines = lines.mid(0, at);
            break;
        }
    }
    QByteArray out = lines.join(random.bounded(3) == 0 ? "\r\n" : "\n");
    if (random.bounded(10) == 0) {
        out.prepend("\xEF\xBB\xBF");
    }
    return out;
}

// Every file under a folder with its bytes, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, test::readAll(path));
    }
    return files;
}

} // namespace

class TestFuzzDefinition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void damagedFilesEndInAnErrorOrAWindow()
    {
        const QString demoPath = test::sourcePath(QStringLiteral("demo/MAIN.INI"));
        QVERIFY2(QFileInfo(demoPath).size() > 0, qPrintable(demoPath));
        const QByteArray demo = test::readAll(demoPath);
        const int cases = qEnvironmentVariableIsSet("JOKEN_FUZZ_CASES")
            ? qEnvironmentVariableIntValue("JOKEN_FUZZ_CASES")
            : 150;
        const quint32 first = qEnvironmentVariableIsSet("JOKEN_FUZZ_SEED")
            ? quint32(qEnvironmentVariableIntValue("JOKEN_FUZZ_SEED"))
            : 1;

        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath(QStringLiteral("report"));
        const QString outside = QDir(root.path()).filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
        test::writeFile(QDir(outside).filePath(QStringLiteral("CONNECT.INI")), "[CONNECT]\nDSN=untouched\n");
        QVERIFY(QFile::link(QDir(outside).filePath(QStringLiteral("CONNECT.INI")),
            QDir(folder).filePath(QStringLiteral("CONNECT.INI"))));
        const auto before = snapshot(outside);

        int accepted = 0;
        int refused = 0;
        ui::RecordingPresenter boxes;
        for (int k = 0; k < cases; ++k) {
            const quint32 seed = first + quint32(k);
            const QString where = QStringLiteral("seed %1").arg(seed);
            QRandomGenerator random(seed);
            const QByteArray ini = mutate(demo, random);
            const QString mainIni = QDir(folder).filePath(QStringLiteral("MAIN.INI"));
            test::writeFile(mainIni, ini);
            QVERIFY2(!QTest::currentTestFailed(), qPrintable(where));

            // The reader: a definition or joken::Error, nothing else.
            bool readable = false;
            try {
                loadConditionDefinition(mainIni);
                readable = true;
            } catch (const Error& e) {
                QVERIFY2(!e.description().isEmpty(), qPrintable(where));
                QVERIFY2(e.place().file == mainIni,
                    qPrintable(where + QStringLiteral(": ") + e.description()));
            }
            readable ? ++accepted : ++refused;

            // joken-batch --list: 0 or 2 with a message, in bounded time.
            QProcess batch;
            batch.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
                { QStringLiteral("--list"), folder });
            QVERIFY2(batch.waitForFinished(60000),
                qPrintable(where + QStringLiteral(": joken-batch --list hangs")));
            QVERIFY2(batch.exitStatus() == QProcess::NormalExit,
                qPrintable(where + QStringLiteral(": joken-batch crashed")));
            QCOMPARE(batch.exitCode(), readable ? 0 : 2);

            // The window: built, or the two error boxes; never a crash.
            boxes.clear();
            ReportRun run(folder);
            std::unique_ptr<MainWindow> window = startConditionWindow(run);
            QCOMPARE(bool(window), readable);
            QCOMPARE(boxes.messages.size(), readable ? size_t(0) : size_t(2));
            if (window) {
                window->close();
            }
        }
        QCOMPARE(snapshot(outside), before);
        // Both ends must have been met: a run whose mutations all broke the
        // file (or none did) proves nothing about the other end.
        QVERIFY2(accepted > 0, qPrintable(QStringLiteral("no damaged file of %1 was read").arg(cases)));
        QVERIFY2(refused > 0, qPrintable(QStringLiteral("no damaged file of %1 was refused").arg(cases)));
        qInfo("%d cases from seed %u: %d read, %d refused with a message; no crash, no hang, nothing outside "
              "the folder touched",
            cases, first, accepted, refused);
    }
};

QTEST_MAIN(TestFuzzDefinition)
#include "test_fuzz_definition.moc"
