// joken-batch --check on the report's login, on PostgreSQL and MariaDB: a
// login that can write (the test servers' administrators; a login whose role
// may INSERT) is warned about with what it can do, a login with SELECT on
// the table the report reads is not. The server's own grants decide, through
// the built program.

#include "support/OdbcSandbox.h"
#include "support/Require.h"
#include "support/TestData.h"
#include "support/TestDatabases.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

const QString kPassword = QStringLiteral("read only 1;}");

// Who the report connects as.
enum class Login {
    Administrator, // the test server's own login
    SelectOnly, // SELECT on the report's table, nothing else
    WritingRole, // SELECT on the report's table, and a role that may INSERT into another
};

// A role of the test's own, named apart from other test processes.
QString roleName()
{
    return QStringLiteral("joken_writers_%1").arg(QCoreApplication::applicationPid());
}

} // namespace

Q_DECLARE_METATYPE(Login)

class TestBatchLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    std::unique_ptr<test::OdbcSandbox::PostgresDatabase> m_postgres;
    std::unique_ptr<test::OdbcSandbox::MariadbDatabase> m_mariadb;
    std::unique_ptr<test::OdbcSandbox::PostgresLogin> m_postgresReader;
    std::unique_ptr<test::OdbcSandbox::PostgresLogin> m_postgresMember;
    std::unique_ptr<test::OdbcSandbox::MariadbLogin> m_mariadbReader;
    std::unique_ptr<test::OdbcSandbox::MariadbLogin> m_mariadbMember;
    QTemporaryDir m_tmp;

    void setUpPostgres()
    {
        m_postgres = std::make_unique<test::OdbcSandbox::PostgresDatabase>();
        m_postgresReader
            = std::make_unique<test::OdbcSandbox::PostgresLogin>(QStringLiteral("reader"), kPassword);
        m_postgresMember
            = std::make_unique<test::OdbcSandbox::PostgresLogin>(QStringLiteral("member"), kPassword);
        test::OdbcSandbox::psql(
            QStringLiteral("CREATE TABLE orders(id integer); CREATE TABLE notes(id integer);"
                           "GRANT SELECT ON orders TO \"%1\", \"%2\";"
                           "CREATE ROLE %3 NOLOGIN; GRANT INSERT ON notes TO %3;"
                           "GRANT %3 TO \"%2\";")
                .arg(m_postgresReader->name(), m_postgresMember->name(), roleName()),
            m_postgres->name());
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("LoginPostgres"), m_postgres->name()));
    }

    void setUpMariadb()
    {
        m_mariadb = std::make_unique<test::OdbcSandbox::MariadbDatabase>();
        m_mariadbReader
            = std::make_unique<test::OdbcSandbox::MariadbLogin>(QStringLiteral("reader"), kPassword);
        m_mariadbMember
            = std::make_unique<test::OdbcSandbox::MariadbLogin>(QStringLiteral("member"), kPassword);
        const QString db = m_mariadb->name();
        const QString reader = QStringLiteral("'%1'@'127.0.0.1'").arg(m_mariadbReader->name());
        const QString member = QStringLiteral("'%1'@'127.0.0.1'").arg(m_mariadbMember->name());
        // The member's role is its default one: in use from the connect on.
        // Its maker holds it too, unused, until it gives it up.
        test::OdbcSandbox::mariadb(
            QStringLiteral("CREATE TABLE orders(id integer); CREATE TABLE notes(id integer);"
                           "GRANT SELECT ON %1.orders TO %2;"
                           "GRANT SELECT ON %1.orders TO %3;"
                           "CREATE ROLE %4; GRANT INSERT ON %1.notes TO %4;"
                           "GRANT %4 TO %3; SET DEFAULT ROLE %4 FOR %3;"
                           "REVOKE %4 FROM CURRENT_USER;")
                .arg(db, reader, member, roleName()),
            db);
        QVERIFY(m_odbc->addMariadbDsn(QStringLiteral("LoginMariadb"), db));
    }

    // The user and password of a login on a database.
    test::TestDatabase databaseFor(const QString& database, Login login) const
    {
        const bool postgres = database == QLatin1String("PostgreSQL");
        test::TestDatabase db { postgres ? QStringLiteral("LoginPostgres") : QStringLiteral("LoginMariadb"),
            {}, kPassword };
        switch (login) {
        case Login::Administrator:
            db.user = postgres ? test::OdbcSandbox::postgresUser() : test::OdbcSandbox::mariadbUser();
            db.password
                = postgres ? test::OdbcSandbox::postgresPassword() : test::OdbcSandbox::mariadbPassword();
            break;
        case Login::SelectOnly:
            db.user = postgres ? m_postgresReader->name() : m_mariadbReader->name();
            break;
        case Login::WritingRole:
            db.user = postgres ? m_postgresMember->name() : m_mariadbMember->name();
            break;
        }
        return db;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = std::make_unique<test::OdbcSandbox>();
        if (test::OdbcSandbox::postgresAvailable()) {
            setUpPostgres();
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            setUpMariadb();
        }
    }
    void cleanupTestCase()
    {
        // PostgreSQL drops a role only once the database holding its grants is gone.
        m_postgres.reset();
        if (m_postgresMember) {
            m_postgresReader.reset();
            m_postgresMember.reset();
            test::OdbcSandbox::psql(QStringLiteral("DROP ROLE IF EXISTS %1;").arg(roleName()));
        }
        m_mariadb.reset();
        if (m_mariadbMember) {
            m_mariadbReader.reset();
            m_mariadbMember.reset();
            test::OdbcSandbox::mariadb(QStringLiteral("DROP ROLE IF EXISTS %1;").arg(roleName()));
        }
    }

    void warnsAboutALoginThatCanWrite_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<Login>("login");
        // PostgreSQL: the test's database hides a catalog the check reads.
        QTest::addColumn<bool>("catalogHidden");
        // The one finding about the login: its code and what its message
        // names ("%role": the test's role); empty: none.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");
        const QString warning = QStringLiteral("login-can-write");
        QTest::newRow("PostgreSQL: administrator") << QStringLiteral("PostgreSQL") << Login::Administrator
                                                   << false << warning << QStringLiteral("スーパーユーザー");
        QTest::newRow("PostgreSQL: SELECT only")
            << QStringLiteral("PostgreSQL") << Login::SelectOnly << false << QString() << QString();
        QTest::newRow("PostgreSQL: member of a role that may INSERT")
            << QStringLiteral("PostgreSQL") << Login::WritingRole << false << warning
            << QStringLiteral("表「public.notes」の INSERT（ロール「%role」から）");
        QTest::newRow("PostgreSQL: catalogs it may not read")
            << QStringLiteral("PostgreSQL") << Login::SelectOnly << true
            << QStringLiteral("login-rights-unknown") << QStringLiteral("pg_foreign_server");
        QTest::newRow("MariaDB: administrator")
            << QStringLiteral("MariaDB") << Login::Administrator << false << warning
            << QStringLiteral("すべてのデータベースの ALL PRIVILEGES");
        QTest::newRow("MariaDB: SELECT only")
            << QStringLiteral("MariaDB") << Login::SelectOnly << false << QString() << QString();
        QTest::newRow("MariaDB: default role that may INSERT")
            << QStringLiteral("MariaDB") << Login::WritingRole << false << warning
            << QStringLiteral("notes」の INSERT（ロール「%role」から）");
    }
    void warnsAboutALoginThatCanWrite()
    {
        QFETCH(QString, database);
        QFETCH(Login, login);
        QFETCH(bool, catalogHidden);
        QFETCH(QString, code);
        QFETCH(QString, named);
        JOKEN_REQUIRE_DATABASE(database);
        const test::TestDatabase db = databaseFor(database, login);

        const QString folder
            = m_tmp.filePath(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
        QVERIFY(QDir().mkpath(folder));
        test::writeFile(folder + QStringLiteral("/MAIN.INI"),
            "[CAPTION]\nCAPTION=login\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]"
            "\nCAPTION=t\n"
            "[CONTROL_COUNT]\nCOUNT=0\n");
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"), test::connectIni(db));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), "SELECT id FROM orders");

        // A catalog of this database alone, given back whatever the row finds.
        struct CatalogHiding
        {
            QString database;
            CatalogHiding(const QString& name)
                : database(name)
            {
                if (!database.isEmpty()) {
                    test::OdbcSandbox::psql(
                        QStringLiteral("REVOKE SELECT ON pg_catalog.pg_foreign_server FROM PUBLIC;"),
                        database);
                }
            }
            ~CatalogHiding()
            {
                if (!database.isEmpty()) {
                    test::OdbcSandbox::psql(
                        QStringLiteral("GRANT SELECT ON pg_catalog.pg_foreign_server TO PUBLIC;"), database);
                }
            }
        } hiding(catalogHidden ? m_postgres->name() : QString());

        const test::BatchResult result
            = test::runBatchWithPassword(db, { QStringLiteral("--check"), QStringLiteral("--json"), folder });
        // Neither finding stops the report: the check goes on and it can run.
        QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
        const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QVERIFY2(report[QStringLiteral("prepared")].toBool(), qPrintable(result.out));
        QStringList found; // "code: message" of each finding about the login
        for (const QJsonValue& f : report[QStringLiteral("findings")].toArray()) {
            const QString c = f[QStringLiteral("code")].toString();
            if (!c.startsWith(QLatin1String("login-"))) {
                continue;
            }
            QCOMPARE(f[QStringLiteral("severity")].toString(),
                c == QLatin1String("login-can-write") ? QStringLiteral("warning") : QStringLiteral("note"));
            QCOMPARE(f[QStringLiteral("key")].toString(), QStringLiteral("UID"));
            QCOMPARE(f[QStringLiteral("value")].toString(), db.user);
            QVERIFY(f[QStringLiteral("advice")].toString().contains(QStringLiteral("SELECT の権限だけ")));
            found << c + QStringLiteral(": ") + f[QStringLiteral("message")].toString();
        }
        if (code.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            return;
        }
        QVERIFY2(found.size() == 1, qPrintable(found.join(QLatin1Char('\n'))));
        const QString message = found.first();
        QVERIFY2(message.startsWith(code + QLatin1Char(':')), qPrintable(message));
        QVERIFY2(message.contains(QString(named).replace(QStringLiteral("%role"), roleName())),
            qPrintable(message));
        if (code == QLatin1String("login-can-write")) {
            QVERIFY2(message.contains(QStringLiteral("ログイン「%1").arg(db.user)), qPrintable(message));
        }
        // MariaDB's SHOW GRANTS prints the password hash beside the grant: never shown.
        QVERIFY2(!message.contains(QStringLiteral("PASSWORD")) && !message.contains(QLatin1Char('*')),
            qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestBatchLogin)
#include "test_batch_login.moc"
