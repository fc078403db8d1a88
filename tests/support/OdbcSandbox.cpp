/*
 * Gives tests an ODBC configuration of their own and databases to go with it. The constructor
 * writes the driver list and an empty data source list, then points the ODBC environment variables
 * at them; the add functions append data sources, and the destructor puts the variables back. SQL
 * for setting up runs through the command line clients of SQLite, PostgreSQL and MariaDB, and a
 * client that fails ends the whole test process. The two servers are described by JOKEN_TEST_
 * variables, and without a port variable their data sources are refused with false. Databases and
 * logins on a server live as long as the objects that stand for them.
 */
#include "support/OdbcSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace joken::test {
namespace {

// The first folder that has the file wins. Otherwise the bare name is returned, which leaves the
// search to the system's library loader.
QString findDriver(const QString& file)
{
    for (const char* dir : { "/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
             "/usr/lib/odbc", "/usr/local/lib" }) {
        const QString path = QDir(QString::fromLatin1(dir)).filePath(file);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return file;
}

// Without append the old content is dropped. A failure to open ends the process, as no test could
// run sensibly on a half-written configuration.
void writeFile(const QString& path, const QByteArray& text, bool append)
{
    QFile f(path);
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    f.write(text);
}

} // namespace

// qgetenv() gives an empty value both for an unset variable and for an empty one, so whether each
// was set is kept separately for the destructor.
OdbcSandbox::OdbcSandbox()
    : m_oldOdbcIni(qgetenv("ODBCINI"))
    , m_oldOdbcSysIni(qgetenv("ODBCSYSINI"))
    , m_hadOdbcIni(qEnvironmentVariableIsSet("ODBCINI"))
    , m_hadOdbcSysIni(qEnvironmentVariableIsSet("ODBCSYSINI"))
{
    const QString drivers
        // DontDLClose keeps a driver loaded to the end of the process, so that
        // what it allocates is still traced to it when the leak checker looks.
        = QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\nDontDLClose=1\n\n"
                         "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=%2\n"
                         "DontDLClose=1\n\n"
                         "[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC(Unicode)\nDriver=%3\n"
                         "DontDLClose=1\n")
              .arg(findDriver(QStringLiteral("libsqlite3odbc.so")), findDriver(QStringLiteral("psqlodbcw.so")),
                  findDriver(QStringLiteral("libmaodbc.so")));
    writeFile(QDir(dir()).filePath(QStringLiteral("odbcinst.ini")), drivers.toUtf8(), false);
    writeFile(odbcIniPath(), QByteArray(), false);
    // ODBCSYSINI names the folder in which odbcinst.ini is looked for, while ODBCINI names the
    // data source file itself. Both files exist by now.
    qputenv("ODBCSYSINI", QFile::encodeName(dir()));
    qputenv("ODBCINI", QFile::encodeName(odbcIniPath()));
}

OdbcSandbox::~OdbcSandbox()
{
    if (m_hadOdbcIni) {
        qputenv("ODBCINI", m_oldOdbcIni);
    } else {
        // A variable that was not set before is removed, since setting it to an empty value would
        // not be the same state.
        qunsetenv("ODBCINI");
    }
    if (m_hadOdbcSysIni) {
        qputenv("ODBCSYSINI", m_oldOdbcSysIni);
    } else {
        qunsetenv("ODBCSYSINI");
    }
}

QString OdbcSandbox::odbcIniPath() const
{
    return QDir(dir()).filePath(QStringLiteral("odbc.ini"));
}

void OdbcSandbox::appendDsn(const QString& name, const QString& body)
{
    // The body brings its own final line break, so the one added here leaves a blank line before
    // the next section.
    writeFile(odbcIniPath(), (QStringLiteral("[%1]\n%2\n").arg(name, body)).toUtf8(), true);
}

// Without a database path the file is the name plus .db in the sandbox folder, so "Sales" gives
// Sales.db. The path is returned so that the caller can fill the database through sqlite().
QString OdbcSandbox::addSqliteDsn(const QString& name, const QString& database, bool stepApi)
{
    const QString db = database.isEmpty() ? QDir(dir()).filePath(name + QStringLiteral(".db")) : database;
    if (!QFileInfo::exists(db)) {
        // SQLite does not create a file until something is written, and setting the version number
        // is a write that adds no table.
        sqlite(db, QStringLiteral("PRAGMA user_version = 1;"));
    }
    // StepAPI=1 has the driver fetch rows step by step instead of reading the whole result at
    // once.
    appendDsn(name, QStringLiteral("Driver=SQLite3\nDatabase=%1\nStepAPI=%2\n").arg(db).arg(stepApi ? 1 : 0));
    return db;
}

bool OdbcSandbox::postgresAvailable()
{
    // The port variable alone decides. User, password and database are read where they are needed.
    return qEnvironmentVariableIsSet("JOKEN_TEST_PG_PORT");
}

QString OdbcSandbox::postgresUser()
{
    return qEnvironmentVariable("JOKEN_TEST_PG_USER");
}

QString OdbcSandbox::postgresPassword()
{
    return qEnvironmentVariable("JOKEN_TEST_PG_PASSWORD");
}

bool OdbcSandbox::addPostgresDsn(const QString& name, const QString& database)
{
    if (!postgresAvailable()) {
        return false;
    }
    // UseDeclareFetch makes the driver read through a cursor, here 100 rows at a time, so a large
    // result is not held in memory as a whole.
    appendDsn(name,
        QStringLiteral("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=%2\n"
                       "UseDeclareFetch=1\nFetch=100\n")
            .arg(qEnvironmentVariable("JOKEN_TEST_PG_PORT"),
                database.isEmpty() ? qEnvironmentVariable("JOKEN_TEST_PG_DB") : database));
    return true;
}

bool OdbcSandbox::mariadbAvailable()
{
    return qEnvironmentVariableIsSet("JOKEN_TEST_MARIADB_PORT");
}

QString OdbcSandbox::mariadbUser()
{
    return qEnvironmentVariable("JOKEN_TEST_MARIADB_USER");
}

QString OdbcSandbox::mariadbPassword()
{
    return qEnvironmentVariable("JOKEN_TEST_MARIADB_PASSWORD");
}

bool OdbcSandbox::addMariadbDsn(const QString& name, const QString& database)
{
    if (!mariadbAvailable()) {
        return false;
    }
    appendDsn(name,
        QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\nDatabase=%2\n")
            .arg(qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT"),
                database.isEmpty() ? qEnvironmentVariable("JOKEN_TEST_MARIADB_DB") : database));
    return true;
}

// Names no database, so a connection through it starts without a default one.
bool OdbcSandbox::addMariadbServerDsn(const QString& name)
{
    if (!mariadbAvailable()) {
        return false;
    }
    appendDsn(name,
        QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\n")
            .arg(qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT")));
    return true;
}

void OdbcSandbox::sqlite(const QString& database, const QString& sql)
{
    QProcess p;
    // With -bail the client stops at the first failing statement and does not run the rest of the
    // script.
    p.start(QStringLiteral("sqlite3"), { QStringLiteral("-bail"), database });
    p.write(sql.toUtf8());
    // The client reads the script to the end of its input, so without closing the channel it would
    // wait for more until the two minutes are over.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qFatal("sqlite3 failed: %s", p.readAllStandardError().constData());
    }
}

QString OdbcSandbox::psql(const QString& sql, const QString& database)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment because psql takes none as an argument and would
    // otherwise ask for it.
    env.insert(QStringLiteral("PGPASSWORD"), postgresPassword());
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    p.setProcessEnvironment(env);
    // -X skips the user's startup file, and -q, -A and -t reduce the output to bare values, which
    // postgresRunning() relies on to read a number. ON_ERROR_STOP gives a failed statement a
    // nonzero exit code; without it psql would carry on and report success.
    p.start(QStringLiteral("psql"),
        { QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
            QStringLiteral("127.0.0.1"), QStringLiteral("-p"), qEnvironmentVariable("JOKEN_TEST_PG_PORT"),
            QStringLiteral("-U"), postgresUser(), QStringLiteral("-d"),
            database.isEmpty() ? qEnvironmentVariable("JOKEN_TEST_PG_DB") : database });
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qFatal("psql failed: %s", p.readAllStandardError().constData());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString OdbcSandbox::mariadb(const QString& sql, const QString& database)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), mariadbPassword());
    p.setProcessEnvironment(env);
    // --no-defaults must be the first option to be recognized. --binary-mode keeps CRLF and NUL in
    // the script as they are, and --skip-column-names leaves only values for mariadbRunning() to
    // parse.
    p.start(QStringLiteral("mariadb"),
        { QStringLiteral("--no-defaults"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
            QStringLiteral("--binary-mode"), QStringLiteral("--default-character-set=utf8mb4"),
            QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-P"),
            qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT"), QStringLiteral("-u"), mariadbUser(),
            database.isEmpty() ? qEnvironmentVariable("JOKEN_TEST_MARIADB_DB") : database });
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qFatal("mariadb failed: %s", p.readAllStandardError().constData());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

int OdbcSandbox::postgresRunning(const QString& marker)
{
    // This query contains the marker itself, so its own backend is left out of the count. The
    // marker is put into a string literal unchanged and must not contain a quote.
    return psql(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                               "AND pid <> pg_backend_pid() AND position('%1' in query) > 0;")
                    .arg(marker))
        .trimmed()
        .toInt();
}

int OdbcSandbox::mariadbRunning(const QString& marker)
{
    // An idle connection has a NULL info, for which the comparison is not true, so only running
    // statements count. The asking connection is excluded because its own text holds the marker.
    return mariadb(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist "
                                  "WHERE id <> CONNECTION_ID() AND LOCATE('%1', info) > 0;")
                       .arg(marker))
        .trimmed()
        .toInt();
}

// The process id and a random number, as in joken_4321_77, keep test programs that run side by
// side on one server apart. The binary collation makes comparisons tell upper from lower case.
OdbcSandbox::MariadbDatabase::MariadbDatabase()
    : m_name(QStringLiteral("joken_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->bounded(1000000)))
{
    mariadb(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;").arg(m_name));
}

OdbcSandbox::MariadbDatabase::~MariadbDatabase()
{
    mariadb(QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(m_name));
}

OdbcSandbox::PostgresDatabase::PostgresDatabase()
    : m_name(QStringLiteral("joken_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->bounded(1000000)))
{
    // template0 accepts any encoding, whereas a copy of the default template must keep that
    // template's encoding.
    psql(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0;").arg(m_name));
}

OdbcSandbox::PostgresDatabase::~PostgresDatabase()
{
    // PostgreSQL refuses to drop a database that is in use; FORCE ends the remaining connections
    // first.
    psql(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE);").arg(m_name));
}

namespace {

QString loginName(const QString& stem)
{
    // The process id alone sets the name apart, so within one process two living logins on the
    // same server need different stems.
    return QStringLiteral("%1_%2").arg(stem).arg(QCoreApplication::applicationPid());
}

// The password as an SQL string literal.
QString quoted(const QString& text)
{
    // Each quote inside is doubled, so it's becomes 'it''s'. The copy is needed because replace()
    // works in place and text is const.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

} // namespace

OdbcSandbox::PostgresLogin::PostgresLogin(const QString& stem, const QString& password)
    : m_name(loginName(stem))
{
    psql(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD %2;").arg(m_name, quoted(password)));
}

OdbcSandbox::PostgresLogin::~PostgresLogin()
{
    // PostgreSQL will not drop a role that still owns objects or holds privileges, and psql()
    // would then end the process, so those have to go before this object does.
    psql(QStringLiteral("DROP ROLE IF EXISTS \"%1\";").arg(m_name));
}

OdbcSandbox::MariadbLogin::MariadbLogin(const QString& stem, const QString& password)
    : m_name(loginName(stem))
{
    // Backslashes are escapes in MariaDB's strings.
    QString literal = quoted(password);
    // Without the doubling, a password that ends in a backslash would escape the closing quote and
    // leave the literal open.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // The account is valid only for the loopback address, which the data sources and the client
    // calls use as well. Dropping it needs the same host part, since MariaDB identifies an account
    // by name and host together.
    mariadb(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2;").arg(m_name, literal));
}

OdbcSandbox::MariadbLogin::~MariadbLogin()
{
    mariadb(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(m_name));
}

} // namespace joken::test
