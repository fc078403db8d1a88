/* The least a program can do to read a query's result through ODBC: the
 * baseline bench/run-report.sh times joken-batch against. Every cell is read
 * with SQLGetData as text into one 1 KiB buffer (longer cells in pieces) and
 * dropped; nothing is kept, nothing is written.
 *
 *   bare_fetch [--idle-thread] [--sqlite-unlocked] [--password-stdin] DSN UID SQL
 *
 * --idle-thread starts one thread that only waits, as a program with a
 * thread of its own has (a signal watcher, a writer): the C library's and
 * the driver's locks then take atomic operations, which a single-threaded
 * process is spared. A diagnosis of that cost, never the baseline.
 *
 * --sqlite-unlocked sets SQLite up before the driver first opens a
 * database as joken does: multi-thread mode and no memory statistics (no
 * lock around each call on a connection, none around each allocation).
 * Also a diagnosis: the fetch that joken's own reading starts from, never
 * the baseline.
 *
 * Prints "ROWS rows, CELLS cells" on standard output. */

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <dlfcn.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

static void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    fprintf(stderr, "bare_fetch: %s failed\n", what);
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text,
             (SQLSMALLINT)sizeof text, &length));
         ++i) {
        fprintf(stderr, "  %s (%d) %s\n", (const char*)state, (int)native, (const char*)text);
    }
}

static int idlePipe[2];

static void* waitIdle(void* unused)
{
    char c;
    (void)unused;
    while (read(idlePipe[0], &c, 1) < 0) {
    }
    return NULL;
}

/* SQLITE_CONFIG_MULTITHREAD and SQLITE_CONFIG_MEMSTATUS off (sqlite3.h: 2
 * and 9), while SQLite is not yet in use. */
static void sqliteUnlocked(void)
{
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    int (*config)(int, ...) = NULL;
    if (library) {
        *(void**)(&config) = dlsym(library, "sqlite3_config"); /* POSIX's way past ISO C's cast */
    }
    if (!config || config(2) != 0 || config(9, 0) != 0) {
        fprintf(stderr, "bare_fetch: SQLite stays as it was\n");
    }
}

/* The password as the first line of standard input, without its line end. */
static void readPassword(char* password, size_t size)
{
    password[0] = '\0';
    if (fgets(password, (int)size, stdin)) {
        password[strcspn(password, "\r\n")] = '\0';
    }
}

int main(int argc, char** argv)
{
    char password[256] = "";
    int first = 1;
    if (argc > first && strcmp(argv[first], "--idle-thread") == 0) {
        pthread_t idle;
        if (pipe(idlePipe) != 0 || pthread_create(&idle, NULL, waitIdle, NULL) != 0) {
            fprintf(stderr, "bare_fetch: no thread\n");
            return 1;
        }
        ++first;
    }
    if (argc > first && strcmp(argv[first], "--sqlite-unlocked") == 0) {
        sqliteUnlocked();
        ++first;
    }
    if (argc > first && strcmp(argv[first], "--password-stdin") == 0) {
        readPassword(password, sizeof password);
        ++first;
    }
    if (argc - first != 3) {
        fprintf(stderr, "usage: bare_fetch [--idle-thread] [--sqlite-unlocked] [--password-stdin] DSN UID SQL\n");
        return 2;
    }
    const char* dsn = argv[first];
    const char* uid = argv[first + 1];
    const char* sql = argv[first + 2];

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, (SQLCHAR*)uid, SQL_NTS, (SQLCHAR*)password,
            SQL_NTS))) {
        printDiagnostics(SQL_HANDLE_DBC, dbc, "SQLConnect");
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        printDiagnostics(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        return 1;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);

    char buffer[1024];
    long long rows = 0;
    long long cells = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(rc)) {
            printDiagnostics(SQL_HANDLE_STMT, stmt, "SQLFetch");
            return 1;
        }
        for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
            SQLLEN length = 0;
            /* A piece that did not fit ends in SQL_SUCCESS_WITH_INFO (01004):
             * go on until the cell is read to its end. */
            while ((rc = SQLGetData(stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &length))
                == SQL_SUCCESS_WITH_INFO) {
            }
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
                printDiagnostics(SQL_HANDLE_STMT, stmt, "SQLGetData");
                return 1;
            }
            ++cells;
        }
        ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    printf("%lld rows, %lld cells\n", rows, cells);
    return 0;
}
