// Workbook benchmark: a whole report (SQLite through the data-access layer
// into our streaming workbook writer) against, in the same run and on the
// same rows,
//   fetch   the bare ODBC fetch of the rows,
//   plain   a plain loop: bare ODBC fetch + libxlsxwriter writing the same cells,
//   pandas  Python pandas + xlsxwriter (Debian's packages),
//   layer   the data-access layer's fetch alone (no workbook), to tell its
//           share from the writer's.
// fetch and joken run once more on one core (taskset -c 0), where the
// writer's worker thread shares the core with the fetch. Each variant
// runs as a child process; the parent takes its wall time and peak memory
// (max RSS) and prints the ratios. JOKEN_BENCH_LEVEL sets zlib's level.
//
//   bench_workbook [--rows 10000,100000,1000000] [--repeat N] [--no-pandas] [--data DIR]
//   bench_workbook child VARIANT ROWS OUTPUT   (used by the parent)

#include "core/report/WorkbookWriter.h"
#include "platform/odbc/Odbc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <xlsxwriter.h>

// Measures the same query handled in several ways, each in a process of its own, and prints the
// times, peaks and ratios. The parent's path is main, then runAll, which makes the database and
// ODBC files once, starts each variant through runChild and folds repeated runs together with
// keepBest. A child's path is main, then one of the run functions, which answers only with its
// exit code: 0 when the expected number of rows came through. Children find the data through the
// environment variables that writeOdbcIni sets in the parent, so it has to run before the first of
// them starts.
extern char** environ;

namespace {

// Names the section written by writeOdbcIni and is what every variant connects to; the pandas
// script gets it as an argument.
const char* const kDsn = "joken_bench";
// Has to agree with the column list in query, with kColumnNames, and with the last column H in
// runPlain's range.
const int kColumns = 8;
const char* const kColumnNames[kColumns]
    = { "id", "code", "name", "amount", "quantity", "sold_on", "note", "updated_at" };

// LIMIT lets one large table serve every size. The column order matters: runFetch and runPlain
// choose the C type by column number.
QString query(long long rows)
{
    return QStringLiteral(
        "SELECT id, code, name, amount, quantity, sold_on, note, updated_at FROM sales LIMIT %1")
        .arg(rows);
}

// --- Data ---------------------------------------------------------------------

// 1,000,000 rows of mixed columns, made once and kept in the data folder.
bool prepareData(const QString& dataDir, long long rows)
{
    // The marker carries the row count in its name and is created only after sqlite3 has
    // succeeded, so a making that was interrupted starts again next time.
    const QString db = QDir(dataDir).filePath(QStringLiteral("sales.db"));
    const QString marker = db + QStringLiteral(".%1").arg(rows);
    if (QFile::exists(marker)) {
        return true;
    }
    // What an earlier attempt left must go first, since CREATE TABLE fails on a table that exists.
    QFile::remove(db);
    std::printf("Making %lld rows of test data in %s ...\n", rows, qPrintable(db));
    std::fflush(stdout);
    // Everything is computed from i, so the data is the same each time. Row 5 gets code 00000035,
    // name 山田 一郎 5, amount 6.25, quantity 6, date 2024-06-06, a NULL note and time 05:05:35. Days
    // stop at 28 and so exist in every month. The one arg call fills %1, the lowest marker; a
    // second call could take printf's %02d for a marker.
    const QString sql = QStringLiteral(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
        "CREATE TABLE sales(id INTEGER, code TEXT, name TEXT, amount REAL, quantity INTEGER, sold_on TEXT,"
        " note TEXT, updated_at TEXT);"
        "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < %1)"
        " INSERT INTO sales SELECT i, printf('%08d', i * 7 % 100000000),"
        " (CASE i % 5 WHEN 0 THEN '山田' WHEN 1 THEN '佐藤' WHEN 2 THEN '鈴木' WHEN 3 THEN '高橋' ELSE "
        "'田中' END)"
        " || ' ' || (CASE i % 3 WHEN 0 THEN '太郎' WHEN 1 THEN '花子' ELSE '一郎' END) || ' ' || (i % 997),"
        " (i % 100000) * 1.25, i % 50 + 1,"
        " printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1),"
        " CASE WHEN i % 5 = 0 THEN NULL ELSE '備考: 商品番号 ' || (i % 1234) || ' の出荷' END,"
        " printf('2024-%02d-%02d %02d:%02d:%02d', i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60)"
        " FROM seq;")
                            .arg(rows);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { db });
    sqlite.write(sql.toUtf8());
    sqlite.closeWriteChannel();
    // No time limit here, as the making may take long; the closed input is what lets the shell
    // end.
    if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
        return false;
    }
    // Opening creates the empty marker, and the temporary QFile closes it at once.
    QFile(marker).open(QIODevice::WriteOnly);
    return true;
}

// A private ODBC set-up naming the data: StepAPI=1, so that the SQLite driver
// hands rows out as it steps instead of holding the whole result.
bool writeOdbcIni(const QString& dataDir)
{
    // Stays a bare name, left to the loader's search, unless one of the folders below has the
    // file.
    QString driver = QStringLiteral("libsqlite3odbc.so");
    for (const char* dir :
        { "/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc" }) {
        const QString path = QDir(QString::fromLatin1(dir)).filePath(driver);
        if (QFileInfo::exists(path)) {
            driver = path;
            break;
        }
    }
    QFile inst(QDir(dataDir).filePath(QStringLiteral("odbcinst.ini")));
    QFile ini(QDir(dataDir).filePath(QStringLiteral("odbc.ini")));
    if (!inst.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Driver=SQLite3 in the second file refers to this section name. Both files are flushed when
    // their QFile objects go at the return, before a child can read them.
    inst.write(QStringLiteral("[SQLite3]\nDriver=%1\n").arg(driver).toUtf8());
    ini.write(QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\nStepAPI=1\n")
                  .arg(QString::fromLatin1(kDsn), QDir(dataDir).filePath(QStringLiteral("sales.db")))
                  .toUtf8());
    // Set in the parent's own environment, which runChild passes on to every child, pandas
    // included.
    qputenv("ODBCSYSINI", QFile::encodeName(dataDir));
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    return true;
}

// --- Bare ODBC ----------------------------------------------------------------

struct BareOdbc
{
    // A handle that is still null was never made, and the destructor skips it. That makes it fine
    // to leave after an open that failed halfway.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    // Frees from the inside out, statement, connection, environment, because ODBC refuses to free
    // a handle that others still depend on, and a connection has to be disconnected first.
    ~BareOdbc()
    {
        if (stmt != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
    }

    // Leaves the statement executed and before its first row, ready for SQLFetch. False means that
    // the connection or the query failed.
    bool open(long long rows)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // A local copy, because SQLConnect takes a pointer to non-const characters.
        std::string dsn(kDsn);
        if (!SQL_SUCCEEDED(
                SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(dsn.data()), SQL_NTS, nullptr, 0, nullptr, 0))) {
            return false;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        std::string sql = query(rows).toStdString();
        return SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
    }

    // A text column into `out` (UTF-8) from a small buffer, piece by piece; false for Null.
    bool text(SQLUSMALLINT column, std::string& out)
    {
        out.clear();
        char buffer[1024];
        for (;;) {
            // Each call continues where the last one stopped. A cell of 2,000 ASCII characters
            // comes as 1,023 bytes with SQL_SUCCESS_WITH_INFO, then 977 with SQL_SUCCESS, which
            // ends the loop.
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) {
                return true;
            }
            if (!SQL_SUCCEEDED(rc)) {
                return true;
            }
            if (indicator == SQL_NULL_DATA) {
                return false;
            }
            // The length comes from the terminator, not the indicator: for a piece that did not
            // fit, the indicator tells how much there was to read, not how much is in the buffer.
            out.append(buffer, std::strlen(buffer));
            if (rc == SQL_SUCCESS) {
                return true;
            }
        }
    }

    // False for Null. The buffer length of 0 is fine because ODBC ignores it for fixed-size C
    // types; the same holds for real.
    bool integer(SQLUSMALLINT column, long long& out)
    {
        SQLLEN indicator = 0;
        SQLGetData(stmt, column, SQL_C_SBIGINT, &out, 0, &indicator);
        return indicator != SQL_NULL_DATA;
    }

    bool real(SQLUSMALLINT column, double& out)
    {
        SQLLEN indicator = 0;
        SQLGetData(stmt, column, SQL_C_DOUBLE, &out, 0, &indicator);
        return indicator != SQL_NULL_DATA;
    }
};

// Reads every cell and keeps none, which gives the time the other variants are divided by.
int runFetch(long long rows)
{
    BareOdbc odbc;
    if (!odbc.open(rows)) {
        std::fprintf(stderr, "bare ODBC: cannot run the query\n");
        return 1;
    }
    std::string text;
    long long integer = 0, count = 0;
    double real = 0, sum = 0;
    std::size_t bytes = 0;
    while (SQL_SUCCEEDED(SQLFetch(odbc.stmt))) {
        for (SQLUSMALLINT c = 1; c <= kColumns; ++c) {
            // Columns 1 and 5 are id and quantity, 4 is amount, and all others are read as text,
            // as in query's order.
            if (c == 1 || c == 5) {
                odbc.integer(c, integer);
                sum += static_cast<double>(integer);
            } else if (c == 4) {
                odbc.real(c, real);
                sum += real;
            } else {
                odbc.text(c, text);
                bytes += text.size();
            }
        }
        ++count;
    }
    // Keeps the reads from being optimised away.
    if (bytes == 0 && sum == 0) {
        std::fprintf(stderr, "no data read\n");
    }
    // A fetch error also ends the loop above, so a short count is what reports it to the parent.
    return count == rows ? 0 : 1;
}

// Writes a header and then one sheet row per fetched row. The query is opened first, so a failure
// there returns before a workbook exists.
int runPlain(long long rows, const QString& output)
{
    BareOdbc odbc;
    if (!odbc.open(rows)) {
        std::fprintf(stderr, "bare ODBC: cannot run the query\n");
        return 1;
    }
    lxw_workbook_options options {};
    // In this mode libxlsxwriter keeps only the current row in memory, so rows must be written in
    // ascending order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(output);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* text = workbook_add_format(book);
    format_set_num_format_index(text, 49);
    worksheet_set_column(sheet, 0, kColumns - 1, LXW_DEF_COL_WIDTH, text);
    for (lxw_col_t c = 0; c < kColumns; ++c) {
        worksheet_write_string(sheet, 0, c, kColumnNames[c], text);
    }
    std::string value;
    long long integer = 0;
    double real = 0;
    // Row 0 holds the header. Rows count from 0 here but from 1 in a range, so after the loop this
    // is also the last used row's number: 10,000 data rows leave 10001 and the range A1:H10001.
    lxw_row_t row = 1;
    while (SQL_SUCCEEDED(SQLFetch(odbc.stmt))) {
        for (SQLUSMALLINT c = 1; c <= kColumns; ++c) {
            const auto column = static_cast<lxw_col_t>(c - 1);
            if (c == 1 || c == 5) {
                if (odbc.integer(c, integer)) {
                    worksheet_write_number(sheet, row, column, static_cast<double>(integer), text);
                } else {
                    worksheet_write_blank(sheet, row, column, text);
                }
            } else if (c == 4) {
                if (odbc.real(c, real)) {
                    worksheet_write_number(sheet, row, column, real, text);
                } else {
                    // Null cells are written as blanks, so that they still carry the format; empty
                    // texts are treated the same way below.
                    worksheet_write_blank(sheet, row, column, text);
                }
            } else if (odbc.text(c, value) && !value.empty()) {
                worksheet_write_string(sheet, row, column, value.c_str(), text);
            } else {
                worksheet_write_blank(sheet, row, column, text);
            }
        }
        ++row;
    }
    const std::string used = "A1:H" + std::to_string(row);
    worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, used.c_str());
    // Closing is what assembles the file and frees the book, sheet and format, so it comes last
    // and its result decides whether the workbook was written.
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "libxlsxwriter: cannot write the workbook\n");
        return 1;
    }
    return static_cast<long long>(row) - 1 == rows ? 0 : 1;
}

// Keeps the last number the writer reported. runJoken expects it to equal the full row count, so
// the reports are taken as running totals.
class BenchObserver : public joken::ReportObserver
{
public:
    void rowsWritten(qint64 rows) override { written = rows; }
    qint64 written = 0;
};

// The data-access layer alone: every value of every row read into its
// type, nothing written. Tells the layer's share from the writer's.
int runLayer(long long rows)
{
    try {
        joken::odbc::Connection connection;
        connection.open({ QString::fromLatin1(kDsn), QString(), QString() });
        joken::odbc::Statement statement = connection.prepare(query(rows));
        joken::odbc::Cursor cursor = statement.execute({});
        long long count = 0;
        // Adds up which alternative each value holds, so that every value is really used. The sum
        // must be above 0 at the end, so a run over no rows counts as failed.
        std::size_t kinds = 0;
        while (cursor.next()) {
            for (int c = 0; c < kColumns; ++c) {
                kinds += cursor.value(c).index();
            }
            ++count;
        }
        return count == rows && kinds > 0 ? 0 : 1;
    } catch (const joken::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// The measured path itself: the layer's cursor is handed to writeWorkbook, which pulls the rows
// and writes the file.
int runJoken(long long rows, const QString& output)
{
    try {
        joken::odbc::Connection connection;
        connection.open({ QString::fromLatin1(kDsn), QString(), QString() });
        joken::odbc::Statement statement = connection.prepare(query(rows));
        joken::odbc::Cursor cursor = statement.execute({});
        BenchObserver observer;
        joken::WorkbookOptions options;
        options.caption = QStringLiteral("ベンチマーク");
        options.outputPath = output;
        // The variable reaches the child through the parent's environment. When it is not set, the
        // default of WorkbookOptions stands.
        if (qEnvironmentVariableIsSet("JOKEN_BENCH_LEVEL")) {
            options.compression = qEnvironmentVariableIntValue("JOKEN_BENCH_LEVEL");
        }
        const joken::WorkbookResult result = joken::writeWorkbook(cursor, options, observer);
        if (result.error) {
            std::fprintf(stderr, "%s\n", result.error->what());
        }
        // Success needs a path, no failure, and the full row count both in the result and at the
        // observer. The error printed above is only for the reader.
        return !result.path.isEmpty() && result.failure == joken::WorkbookResult::Failure::None
                && result.rows == rows && observer.written == rows
            ? 0
            : 1;
    } catch (const joken::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// --- The parent ---------------------------------------------------------------

// The machine's load (1, 5, 15 minutes): the figures mean little on a busy machine.
QString loadAverage()
{
    // The first three fields hold the averages: a line such as 0.52 0.58 0.59 1/467 12345 gives
    // 0.52 0.58 0.59.
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

// One child's figures, or several runs folded by keepBest. As made, it stands for a run that
// failed to start: not ok, and all zeros.
struct Measure
{
    bool ok = false;
    double seconds = 0; // wall time
    double cpu = 0; // user + system time: steadier on a shared machine
    double peakMiB = 0;
};

// For example 2 s and 500,000 µs give 2.5.
double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Measure runChild(const QStringList& command)
{
    // All strings are in place before a pointer into them is taken, because a growing vector moves
    // its strings and would leave earlier pointers dangling.
    std::vector<std::string> args;
    for (const QString& a : command) {
        args.push_back(a.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    Measure m;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // The p variant searches PATH, which taskset needs, being given without a folder. The child
    // shares the parent's standard output and error, so its messages appear among the results.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return m;
    }
    int status = 0;
    struct rusage usage = {};
    // Gives the usage of this child alone. taskset replaces itself with the program it starts, so
    // the one-core runs are measured the same way.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return m;
    }
    // Starting the process and loading its libraries are part of the wall time, which weighs most
    // at small row counts.
    m.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    m.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// The best of several runs: a shared machine only ever makes a run slower.
void keepBest(Measure& best, const Measure& run, bool first)
{
    // The first run is taken whole; the zeros of a fresh Measure would otherwise win every
    // minimum.
    if (first) {
        best = run;
        return;
    }
    // One failed run marks the whole variant. Times keep their minimum but the peak its maximum:
    // 2.0 s with 50 MiB and 1.8 s with 52 MiB give 1.8 s and 52 MiB. Wall and CPU time may come
    // from different runs.
    best.ok = best.ok && run.ok;
    best.seconds = std::min(best.seconds, run.seconds);
    best.cpu = std::min(best.cpu, run.cpu);
    best.peakMiB = std::max(best.peakMiB, run.peakMiB);
}

// A file that does not exist has size 0 and shows as 0.0 MiB.
QString fileSize(const QString& path)
{
    return QStringLiteral("%1 MiB").arg(
        static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0), 0, 'f', 1);
}

int runAll(const QList<long long>& rowCounts, bool withPandas, int repeat, const QString& dataDir)
{
    // Needs a list that is not empty; main's default has three sizes, and splitting an option's
    // value gives at least one entry.
    const long long most = *std::max_element(rowCounts.begin(), rowCounts.end());
    // The order counts: the folder must exist before the database and the ODBC files go into it.
    // At least a million rows are made, so the usual smaller sizes all read the same table.
    if (!QDir().mkpath(dataDir) || !prepareData(dataDir, std::max(most, 1'000'000LL))
        || !writeOdbcIni(dataDir)) {
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString pandasScript
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("workbook_pandas.py"));
    // Made inside the data folder and removed with everything in it when runAll returns.
    QTemporaryDir out(QDir(dataDir).filePath(QStringLiteral("out-XXXXXX")));

    std::printf("\nRows x 8 columns from SQLite (StepAPI=1), each variant a child process:\n"
                "wall seconds / CPU seconds (user + system) / peak memory (max RSS).\n"
                "fetch, plain and joken run in turn %s, and the best of the runs is shown;\n"
                "pandas runs once.\n\n",
        repeat > 0 ? qPrintable(QStringLiteral("%1 times").arg(repeat))
                   : "3 times up to 100,000 rows (once above)");
    // The figures of one row count; fetch1 and joken1 are the runs held to one core.
    struct Row
    {
        long long rows;
        Measure fetch, plain, joken, pandas, fetch1, joken1, layer;
    };
    QList<Row> results;
    std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
    for (const long long rows : rowCounts) {
        Row r { rows, {}, {}, {}, {}, {}, {}, {} };
        // Goes in front of a child's command and binds it to core 0.
        const QStringList oneCore { QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0") };
        const QString plainFile = QDir(out.path()).filePath(QStringLiteral("plain.xlsx"));
        const QString jokenFile = QDir(out.path()).filePath(QStringLiteral("joken.xlsx"));
        const QString pandasFile = QDir(out.path()).filePath(QStringLiteral("pandas.xlsx"));
        const QString n = QString::number(rows);
        // With repeat at 0, sizes of 10,000 and 100,000 rows run 3 times and 1,000,000 once.
        const int runs = repeat > 0 ? repeat : rows <= 100'000 ? 3 : 1;
        // Each round runs every variant once, so a busy spell of the machine is spread over them
        // instead of falling on one.
        for (int k = 0; k < runs; ++k) {
            keepBest(r.fetch,
                runChild({ self, QStringLiteral("child"), QStringLiteral("fetch"), n, QString() }), k == 0);
            keepBest(r.plain,
                runChild({ self, QStringLiteral("child"), QStringLiteral("plain"), n, plainFile }), k == 0);
            keepBest(r.joken,
                runChild({ self, QStringLiteral("child"), QStringLiteral("joken"), n, jokenFile }), k == 0);
            keepBest(r.layer,
                runChild({ self, QStringLiteral("child"), QStringLiteral("layer"), n, QString() }), k == 0);
            keepBest(r.fetch1,
                runChild(oneCore + QStringList { self, QStringLiteral("child"), QStringLiteral("fetch"), n, QString() }),
                k == 0);
            keepBest(r.joken1,
                runChild(oneCore + QStringList { self, QStringLiteral("child"), QStringLiteral("joken"), n, jokenFile }),
                k == 0);
        }
        // Runs once whatever repeat says, so its figures are not a best of several like the
        // others.
        if (withPandas) {
            r.pandas = runChild({ QStringLiteral("/usr/bin/python3"), pandasScript, QString::fromLatin1(kDsn),
                n, pandasFile });
        }
        auto show = [](const char* name, const Measure& m) {
            std::printf("  %-6s %8.2f s wall %8.2f s CPU %7.1f MiB%s\n", name, m.seconds, m.cpu, m.peakMiB,
                m.ok ? "" : "  FAILED");
        };
        std::printf("%lld rows\n", rows);
        show("fetch", r.fetch);
        show("plain", r.plain);
        show("joken", r.joken);
        show("layer", r.layer);
        show("fetch1", r.fetch1);
        show("joken1", r.joken1);
        if (withPandas) {
            show("pandas", r.pandas);
        }
        // The sizes are read here because the files are removed just below, before the next row
        // count uses the same names.
        std::printf("  files: plain %s, joken %s%s\n", qPrintable(fileSize(plainFile)),
            qPrintable(fileSize(jokenFile)),
            withPandas ? qPrintable(QStringLiteral(", pandas ") + fileSize(pandasFile)) : "");
        std::fflush(stdout);
        QFile::remove(plainFile);
        QFile::remove(jokenFile);
        QFile::remove(pandasFile);
        results << r;
    }

    std::printf("\nRatios, wall (CPU). Goals: joken/fetch <= 1.5 on two cores, <= 2.5 on one core (joken1/fetch1);\n"
                "joken peak < 64 MiB and flat.\n");
    // The ratios divide the best figures: joken at 3.0 s and fetch at 2.0 s give 1.50, just within
    // the two-core goal.
    for (const Row& r : results) {
        std::printf("%9lld rows: joken/fetch %.2f (%.2f), joken1/fetch1 %.2f (%.2f), joken/plain %.2f (%.2f)",
            r.rows, r.joken.seconds / r.fetch.seconds, r.joken.cpu / r.fetch.cpu,
            r.joken1.seconds / r.fetch1.seconds, r.joken1.cpu / r.fetch1.cpu, r.joken.seconds / r.plain.seconds,
            r.joken.cpu / r.plain.cpu);
        if (withPandas) {
            std::printf(
                ", pandas/joken %.1f (%.1f)", r.pandas.seconds / r.joken.seconds, r.pandas.cpu / r.joken.cpu);
        }
        std::printf(", layer/fetch %.2f (%.2f), joken/layer %.2f (%.2f)", r.layer.seconds / r.fetch.seconds,
            r.layer.cpu / r.fetch.cpu, r.joken.seconds / r.layer.seconds, r.joken.cpu / r.layer.cpu);
        std::printf(", joken peak %.1f MiB (one core %.1f MiB, plain %.1f MiB)\n", r.joken.peakMiB,
            r.joken1.peakMiB, r.plain.peakMiB);
    }
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    if (results.size() > 1) {
        // Takes the first and last sizes in the order given, so --rows should list them ascending
        // for the words to fit.
        std::printf("joken peak, largest run / smallest run: %.2f\n",
            results.last().joken.peakMiB / results.first().joken.peakMiB);
    }
    // The exit code tells only whether every child succeeded; the goals printed above are left to
    // the reader.
    bool ok = true;
    for (const Row& r : results) {
        ok = ok && r.fetch.ok && r.plain.ok && r.joken.ok && r.fetch1.ok && r.joken1.ok && r.layer.ok
            && (!withPandas || r.pandas.ok);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Program, child, variant, rows, output. Variants that write no file ignore the last one.
    if (args.size() == 5 && args[1] == QStringLiteral("child")) {
        const long long rows = args[3].toLongLong();
        if (args[2] == QStringLiteral("fetch")) {
            return runFetch(rows);
        }
        if (args[2] == QStringLiteral("plain")) {
            return runPlain(rows, args[4]);
        }
        if (args[2] == QStringLiteral("joken")) {
            return runJoken(rows, args[4]);
        }
        if (args[2] == QStringLiteral("layer")) {
            return runLayer(rows);
        }
        // An unknown variant ends with the usage code 2, which the parent shows as FAILED.
        return 2;
    }

    QList<long long> rows { 10'000, 100'000, 1'000'000 };
    bool pandas = true;
    int repeat = 0; // 0: by size
    // Beside the program by default, so the large database is found again by the next run.
    QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data"));
    for (int i = 1; i < args.size(); ++i) {
        // The value is consumed by the ++i below. An option that stands last, without its value,
        // falls through to the usage message.
        if (args[i] == QStringLiteral("--rows") && i + 1 < args.size()) {
            rows.clear();
            for (const QString& n : args[++i].split(u',')) {
                rows << n.toLongLong();
            }
        } else if (args[i] == QStringLiteral("--repeat") && i + 1 < args.size()) {
            // At least 1, because 0 is kept for choosing by size; a value that is not a number
            // becomes 1 too.
            repeat = std::max(args[++i].toInt(), 1);
        } else if (args[i] == QStringLiteral("--no-pandas")) {
            pandas = false;
        } else if (args[i] == QStringLiteral("--data") && i + 1 < args.size()) {
            dataDir = args[++i];
        } else {
            std::fprintf(
                stderr, "usage: bench_workbook [--rows N,N,...] [--repeat N] [--no-pandas] [--data DIR]\n");
            return 2;
        }
    }
    return runAll(rows, pandas, repeat, dataDir);
}
