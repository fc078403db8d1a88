// Reading a large SQLite result through the data-access layer against a bare
// ODBC loop (SQLFetch, then SQLGetData for every cell) measured in the same
// run. Each variant runs in a child process of its own, so its peak memory
// is its own; the two alternate, and the medians are compared.
//
//   bench_odbc                 runs everything and prints the figures
//   bench_odbc layer|bare DIR  one reading (a child run)

#include "platform/odbc/Odbc.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Makes a SQLite table of known content, reads it in child processes by two routes, and prints
// times and peaks only while both routes agree on the data. The parent's main builds one database
// per size and calls spawnChild; the child's main goes to runChild, which points ODBC at the
// folder and times readBare or readWithLayer. The two sides share just the folder on disk and one
// line of text in a pipe: rows, seconds, checksum. Both readers must add up the checksum by the
// same rules, or main stops the benchmark.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Eight columns of the kinds a report reads.
const char* const selectAll = "SELECT id, qty, price, name, code, day, note, amount FROM items";

// Tries the usual Linux driver folders in turn; when none holds the file, the bare name is left to
// the library loader's own search.
QString sqliteDriver()
{
    for (const char* dir :
        { "/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc" }) {
        const QString path = QDir(QString::fromLatin1(dir)).filePath(QStringLiteral("libsqlite3odbc.so"));
        if (QFile::exists(path)) {
            return path;
        }
    }
    return QStringLiteral("libsqlite3odbc.so");
}

// Must run before the process's first ODBC call, since the driver manager finds its files through
// these two variables. The names form a chain: both readers connect to bench, the [bench] section
// names the driver SQLite3, and the [SQLite3] section names the library.
void setUpSandbox(const QString& dir)
{
    QFile drivers(QDir(dir).filePath(QStringLiteral("odbcinst.ini")));
    drivers.open(QIODevice::WriteOnly);
    drivers.write(QStringLiteral("[SQLite3]\nDriver=%1\n").arg(sqliteDriver()).toUtf8());
    drivers.close();
    QFile sources(QDir(dir).filePath(QStringLiteral("odbc.ini")));
    sources.open(QIODevice::WriteOnly);
    sources.write(QStringLiteral("[bench]\nDriver=SQLite3\nDatabase=%1\nStepAPI=1\n")
                      .arg(QDir(dir).filePath(QStringLiteral("bench.db")))
                      .toUtf8());
    sources.close();
    qputenv("ODBCSYSINI", QFile::encodeName(dir));
    qputenv("ODBCINI", QFile::encodeName(QDir(dir).filePath(QStringLiteral("odbc.ini"))));
}

// Feeds the SQL to the sqlite3 shell, with every value computed from the row number n. Row 10, for
// example, gets qty 10, price 2.5, code C-10, day 2024-01-11, a NULL note (every tenth row) and
// amount 0.1. QString::arg has no escape for a percent sign, so the doubled ones are made single
// after it has filled in the row count.
bool makeDatabase(const QString& dir, long rows)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), { QDir(dir).filePath(QStringLiteral("bench.db")) });
    sqlite.write(
        QStringLiteral("CREATE TABLE items(id INTEGER, qty INTEGER, price REAL, name TEXT, code VARCHAR(20),"
                       " day DATE, note TEXT, amount NUMERIC(12,2));\n"
                       "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %1)\n"
                       "INSERT INTO items SELECT n, n %% 1000, n * 0.25, '商品' || n, 'C-' || (n %% 97),"
                       " date('2024-01-01', '+' || (n %% 365) || ' days'),"
                       " CASE WHEN n %% 10 = 0 THEN NULL ELSE '備考 ' || n || ' の説明文です' END,"
                       " (n %% 100000) / 100.0 FROM s;\n")
            .arg(rows)
            .replace(QStringLiteral("%%"), QStringLiteral("%"))
            .toUtf8());
    // End of input is what makes the shell finish; without it the wait below would last its full
    // ten minutes.
    sqlite.closeWriteChannel();
    return sqlite.waitForFinished(600000) && sqlite.exitCode() == 0;
}

// The layer, read the way the workbook writer reads it.
long readWithLayer(double& checksum)
{
    using namespace joken::odbc;
    Connection connection;
    connection.open({ QStringLiteral("bench"), QString(), QString() });
    Statement statement = connection.prepare(QString::fromLatin1(selectAll));
    Cursor cursor = statement.execute({});
    const int columns = cursor.columnCount();
    long rows = 0;
    while (cursor.next()) {
        for (int j = 0; j < columns; ++j) {
            const FieldValue value = cursor.value(j);
            // Numbers count by value, text by its length in UTF-16 units, dates by their day. A
            // Null matches no branch and adds nothing, just as readBare skips SQL_NULL_DATA.
            if (const auto* i = std::get_if<std::int64_t>(&value)) {
                checksum += static_cast<double>(*i);
            } else if (const auto* d = std::get_if<double>(&value)) {
                checksum += *d;
            } else if (const auto* s = std::get_if<QString>(&value)) {
                checksum += static_cast<double>(s->size());
            } else if (const auto* date = std::get_if<Date>(&value)) {
                checksum += date->day;
            }
        }
        ++rows;
    }
    cursor.close();
    connection.close();
    return rows;
}

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO, but not for SQL_NO_DATA, which is how the fetch
// loop below ends.
bool ok(SQLRETURN rc)
{
    return SQL_SUCCEEDED(rc);
}

// The bare loop: one SQLFetch per row, one SQLGetData per cell in the
// cell's own C type, text through a small buffer.
long readBare(double& checksum)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR dsn[] = "bench";
    SQLCHAR empty[] = "";
    // The -1 becomes exit code 1 in runChild, and spawnChild then ends the whole benchmark.
    if (!ok(SQLConnect(dbc, dsn, SQL_NTS, empty, 0, empty, 0))) {
        return -1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(selectAll)), SQL_NTS))) {
        return -1;
    }
    // Column numbers count from 1 in selectAll's order: name, code, note. Grouping the reads by
    // type takes the cells out of column order, so the driver has to allow SQLGetData in any
    // order.
    const SQLSMALLINT textColumns[] = { 4, 5, 7 };
    long rows = 0;
    // Holds 256 units and the terminator, hence the 256 added for each piece that did not fit. For
    // the last piece the indicator gives the bytes that were left. A text of 300 units adds 256,
    // then 88 / 2 = 44, which is the 300 that QString::size gives in readWithLayer.
    SQLWCHAR text[257];
    while (ok(SQLFetch(stmt))) {
        SQLLEN ind = 0;
        for (SQLUSMALLINT c : { 1, 2 }) {
            SQLBIGINT v = 0;
            SQLGetData(stmt, c, SQL_C_SBIGINT, &v, sizeof v, &ind);
            if (ind != SQL_NULL_DATA) {
                checksum += static_cast<double>(v);
            }
        }
        for (SQLUSMALLINT c : { 3, 8 }) {
            double v = 0;
            SQLGetData(stmt, c, SQL_C_DOUBLE, &v, sizeof v, &ind);
            if (ind != SQL_NULL_DATA) {
                checksum += v;
            }
        }
        for (SQLSMALLINT c : textColumns) {
            SQLRETURN rc;
            while ((rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, text, sizeof text, &ind))
                == SQL_SUCCESS_WITH_INFO) {
                checksum += 256;
            }
            if (ok(rc) && ind != SQL_NULL_DATA) {
                checksum += static_cast<double>(ind / 2);
            }
        }
        SQL_DATE_STRUCT day {};
        SQLGetData(stmt, 6, SQL_C_TYPE_DATE, &day, sizeof day, &ind);
        if (ind != SQL_NULL_DATA) {
            checksum += day.day;
        }
        ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// The child's side. The clock starts after the ODBC files are written, so connecting, running the
// query and closing count in both variants, but the set-up does not.
int runChild(const std::string& variant, const QString& dir)
{
    setUpSandbox(dir);
    double checksum = 0;
    const auto start = Clock::now();
    long rows = 0;
    try {
        rows = variant == "layer" ? readWithLayer(checksum) : readBare(checksum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // spawnChild scans exactly these three fields. The checksum is rounded to a whole number
    // because the two readers add the columns in different orders, which can change the last bits
    // of a floating-point sum.
    std::printf("%ld %.6f %.0f\n", rows, seconds, checksum);
    return rows < 0 ? 1 : 0;
}

// One child's result: the first three fields are scanned from its output, the peak comes from the
// kernel's accounting.
struct Run
{
    long rows = 0;
    double seconds = 0;
    double checksum = 0;
    long peakKiB = 0;
};

// Runs this program as a child and reads its figures and peak memory.
Run spawnChild(const char* self, const std::string& variant, const QString& dir)
{
    const std::string dirText = dir.toStdString();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The program's name, variant and folder make the argc of 3 by which main knows a child run.
    std::vector<char*> argv = { const_cast<char*>(self), const_cast<char*>(variant.c_str()),
        const_cast<char*>(dirText.c_str()), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) {
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop would never see the end of
    // the pipe.
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    // Waits for this child alone and gets its own usage, so earlier children cannot raise the
    // figure. Linux gives ru_maxrss in KiB.
    wait4(pid, &status, 0, &usage);
    Run run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(out.c_str(), "%ld %lf %lf", &run.rows, &run.seconds, &run.checksum) != 3) {
        std::fprintf(stderr, "%s run failed\n", variant.c_str());
        std::exit(1);
    }
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// Takes the middle element of a sorted copy. Both run counts are odd: with 7 values it is index 3,
// with three on either side. An empty list is not allowed.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        return runChild(argv[1], QString::fromLocal8Bit(argv[2]));
    }
    const char* self = "/proc/self/exe";
    // Zeroed and filled to one byte less than its size, because readlink writes no terminator.
    char resolved[4096] = {};
    if (readlink(self, resolved, sizeof resolved - 1) <= 0) {
        return 2;
    }
    std::printf(
        "Reading 8 columns from SQLite (StepAPI=1): the layer against SQLFetch + SQLGetData per cell.\n"
        "Medians of alternating runs; peak = the child's maximum resident memory.\n\n");
    std::printf("%9s %5s %11s %11s %7s %12s %12s\n", "rows", "runs", "bare s", "layer s", "ratio",
        "bare peak", "layer peak");
    for (const long rows : { 10000L, 100000L, 1000000L }) {
        QTemporaryDir dir;
        if (!makeDatabase(dir.path(), rows)) {
            std::fprintf(stderr, "could not make the database\n");
            return 1;
        }
        // An odd count for each size, as median takes a single middle value.
        const int runs = rows >= 1000000 ? 5 : 7;
        std::vector<double> bare;
        std::vector<double> layer;
        std::vector<double> ratios;
        long barePeak = 0;
        long layerPeak = 0;
        spawnChild(resolved, "bare", dir.path()); // warm the file cache
        for (int r = 0; r < runs; ++r) {
            const Run b = spawnChild(resolved, "bare", dir.path());
            const Run l = spawnChild(resolved, "layer", dir.path());
            // Times are worth comparing only if both variants read every row and got the same
            // content, so a difference ends the benchmark instead of being printed as a result.
            if (b.rows != rows || l.rows != rows || b.checksum != l.checksum) {
                std::fprintf(stderr, "the two readings differ: %ld/%ld rows, checksums %.0f/%.0f\n", b.rows,
                    l.rows, b.checksum, l.checksum);
                return 1;
            }
            bare.push_back(b.seconds);
            layer.push_back(l.seconds);
            // Each ratio pairs two neighbouring runs, so a slow spell of the machine tends to
            // touch both. The printed figure is the median of these ratios and need not equal the
            // quotient of the two medians beside it.
            ratios.push_back(l.seconds / b.seconds);
            barePeak = std::max(barePeak, b.peakKiB);
            layerPeak = std::max(layerPeak, l.peakKiB);
        }
        std::printf("%9ld %5d %11.3f %11.3f %6.2fx %9.1f MiB %9.1f MiB\n", rows, runs, median(bare),
            median(layer), median(ratios), barePeak / 1024.0, layerPeak / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}
