// joken-batch's memory stays flat as the result grows: the real program on
// a SQLite data source as the README says to write it (StepAPI=1) and a
// query without parameters, once over 50,000 rows and once over 400,000,
// into a new workbook and into the demo's template workbook.
// Its peak resident memory is the kernel's figure (ru_maxrss), read by
// /usr/bin/time.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

namespace {

// How much more the larger run may take at its peak.
constexpr long kAllowedGrowthKiB = 16 * 1024;

struct Finished
{
    int status = -1; // exit status, or -1 when it did not exit normally
    long peakKiB = 0;
    QString err;
};

// Runs the built joken-batch with `args` under /usr/bin/time and waits for
// it. The peak comes from time's own wait4 on its child: a child of this
// process would start its count at this process's size (fork and exec keep
// the high-water mark), time's is small.
Finished runBatch(const QStringList& args, const QString& peakFile)
{
    Finished result;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/usr/bin/time"),
        QStringList { QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile,
            test::binaryPath(QStringLiteral("src/batch/joken-batch")) }
            + args);
    if (!p.waitForStarted() || !p.waitForFinished(240000)) {
        result.err = QStringLiteral("/usr/bin/time or joken-batch did not run: ") + p.errorString();
        return result;
    }
    result.err = QString::fromUtf8(p.readAllStandardError());
    result.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        // The last line: time writes a note before it when the child failed.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        result.peakKiB = lines.last().trimmed().toLong();
    }
    return result;
}

} // namespace

class TestBatchMemory : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A report folder with no conditions reading the first `rows` rows
    // (into the demo's template workbook when `intoTemplate`).
    QString reportOver(int rows, bool intoTemplate)
    {
        const QString folder = path(QStringLiteral("report-%1-%2").arg(rows).arg(intoTemplate));
        QDir().mkpath(folder);
        QByteArray main = "[CAPTION]\nCAPTION=メモリ\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n[TAB_COUNT]\nCOUNT=1\n"
                          "[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=0\n";
        if (intoTemplate) {
            const QString book = QStringLiteral("売上テンプレート.xlsx");
            QFile::copy(
                test::sourcePath(QStringLiteral("demo/template/") + book), folder + QLatin1Char('/') + book);
            main += "[OUTPUT]\nTEMPLATE=" + book.toUtf8() + "\nSTART_CELL=A5\n";
        }
        write(folder + QStringLiteral("/MAIN.INI"), main);
        write(folder + QStringLiteral("/PRINT.SQL"),
            "SELECT * FROM sales WHERE id <= " + QByteArray::number(rows) + "\n");
        write(folder + QStringLiteral("/CONNECT.INI"), "[CONNECT]\nDSN=MemorySqlite\nUID=\n");
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef JOKEN_SANITIZED_BUILD
        QSKIP("built with the sanitizers: their shadow memory and freed-memory quarantine make "
              "peak memory figures meaningless");
#endif
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = path(QStringLiteral("sales.db"));
        // Eight columns of every kind a report meets: codes with leading
        // zeros, Japanese names, decimals, dates, timestamps, some NULLs.
        test::OdbcSandbox::sqlite(db,
            QStringLiteral(
                "CREATE TABLE sales(id INTEGER PRIMARY KEY, code TEXT, name TEXT, amount REAL, qty INTEGER,"
                " sold_on DATE, note TEXT, updated_at TIMESTAMP);"
                "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < 400000)"
                " INSERT INTO sales SELECT i, printf('%08d', i * 7 % 100000000),"
                " CASE i % 4 WHEN 0 THEN '山田 太郎' WHEN 1 THEN '佐藤 花子' WHEN 2 THEN '髙橋 一郎'"
                " ELSE '𠮷田 次郎' END,"
                " i * 1.25 + (i % 100) / 100.0, i % 50 + 1, date('2024-01-01', '+' || (i % 365) || ' days'),"
                " CASE WHEN i % 10 = 0 THEN NULL ELSE '備考 ' || i END,"
                " datetime('2024-01-01 00:00:00', '+' || (i * 37 % 31536000) || ' seconds') FROM seq;"));
        m_odbc->addSqliteDsn(QStringLiteral("MemorySqlite"), db);
    }

    // The peak of the 400,000-row run stays within 16 MiB of the 50,000-row
    // run's: for a new workbook, into a template and for a CSV file.
    void peakMemoryDoesNotGrowWithTheRows_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("intoTemplate");
        QTest::newRow("new workbook") << QStringLiteral("xlsx") << false;
        QTest::newRow("template") << QStringLiteral("xlsx") << true;
        QTest::newRow("CSV") << QStringLiteral("csv") << false;
    }
    void peakMemoryDoesNotGrowWithTheRows()
    {
        QFETCH(QString, extension);
        QFETCH(bool, intoTemplate);
        struct Run
        {
            int rows;
            Finished finished;
        };
        Run runs[] = { { 50000, {} }, { 400000, {} } };
        for (Run& run : runs) {
            const QString out
                = path(QStringLiteral("out-%1-%2.%3").arg(run.rows).arg(intoTemplate).arg(extension));
            run.finished = runBatch({ QStringLiteral("-o"), out, reportOver(run.rows, intoTemplate) },
                path(QStringLiteral("peak-%1-%2-%3.txt").arg(run.rows).arg(intoTemplate).arg(extension)));
            QVERIFY2(run.finished.status == 0, qPrintable(run.finished.err));
            // The summary line says every row was written.
            QVERIFY2(run.finished.err.contains(QLocale(QLocale::English).toString(run.rows) + QStringLiteral(" 行を")),
                qPrintable(run.finished.err));
            QVERIFY(QFile::exists(out));
            QVERIFY(run.finished.peakKiB > 0);
            qInfo("%d rows: peak %.1f MiB", run.rows, double(run.finished.peakKiB) / 1024.0);
        }
        const long growth = runs[1].finished.peakKiB - runs[0].finished.peakKiB;
        QVERIFY2(growth < kAllowedGrowthKiB,
            qPrintable(QStringLiteral("peak memory grew by %1 MiB from %2 to %3 rows (%4 MiB against %5 MiB); "
                                      "allowed: less than %6 MiB")
                           .arg(double(growth) / 1024.0, 0, 'f', 1)
                           .arg(runs[0].rows)
                           .arg(runs[1].rows)
                           .arg(double(runs[1].finished.peakKiB) / 1024.0, 0, 'f', 1)
                           .arg(double(runs[0].finished.peakKiB) / 1024.0, 0, 'f', 1)
                           .arg(kAllowedGrowthKiB / 1024)));
    }
};

QTEST_GUILESS_MAIN(TestBatchMemory)
#include "test_batch_memory.moc"
