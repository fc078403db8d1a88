// The report's login asked for what it may do beyond reading.

#include "core/check/LoginRights.h"

#include "core/check/MariaDbGrants.h"
#include "core/report/ListQuery.h"

namespace joken {
namespace {

using Severity = CheckFinding::Severity;

// PostgreSQL: one row per thing the login (or a role it may SET ROLE to)
// can do beyond reading: kind, object, rights, the role it comes through.
// has_table_privilege counts what a role inherits, pg_write_all_data and
// ownership; a grant to the login itself or PUBLIC names no role.
constexpr const char* kPostgresRights = R"SQL(
WITH me AS (SELECT oid FROM pg_roles WHERE rolname = current_user),
reach AS (
  SELECT r.oid, r.rolname::text AS rolname, r.rolsuper FROM pg_roles r
  WHERE pg_has_role(current_user, r.oid, 'MEMBER')),
writes AS (
  SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname) AS object, p.rank, p.what,
    bool_or(r.oid = (SELECT oid FROM me) AND EXISTS (
      SELECT 1 FROM aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) a
      WHERE a.grantee IN (r.oid, 0) AND a.privilege_type = p.what)) AS own,
    min(r.rolname) FILTER (WHERE r.oid <> (SELECT oid FROM me)) AS via
  FROM pg_class c
  JOIN pg_namespace n ON n.oid = c.relnamespace
  CROSS JOIN (VALUES (1, 'INSERT'), (2, 'UPDATE'), (3, 'DELETE'), (4, 'TRUNCATE')) AS p(rank, what)
  JOIN reach r ON has_table_privilege(r.oid, c.oid, p.what) AND has_schema_privilege(r.oid, n.oid, 'USAGE')
  WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')
    AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname !~ '^pg_(toast|temp_)'
    AND NOT EXISTS (SELECT 1 FROM reach WHERE rolsuper)
  GROUP BY 1, 2, 3)
SELECT 1 AS rank, 'superuser' AS kind, '' AS object, '' AS rights,
  CASE WHEN r.oid = (SELECT oid FROM me) THEN '' ELSE r.rolname END AS via
  FROM reach r WHERE r.rolsuper
UNION ALL
SELECT 2, 'table', object, string_agg(what, ', ' ORDER BY rank),
  CASE WHEN bool_or(own) THEN '' ELSE min(via) END
  FROM writes GROUP BY object
UNION ALL
SELECT 3, 'dblink', '', '', '' WHERE EXISTS (
  SELECT 1 FROM pg_extension e
  JOIN pg_depend d ON d.refclassid = 'pg_extension'::regclass AND d.refobjid = e.oid
    AND d.deptype = 'e' AND d.classid = 'pg_proc'::regclass
  JOIN pg_proc f ON f.oid = d.objid
  WHERE e.extname = 'dblink' AND f.proname IN ('dblink', 'dblink_exec')
    AND has_function_privilege(f.oid, 'EXECUTE') AND has_schema_privilege(f.pronamespace, 'USAGE'))
UNION ALL
SELECT 4, 'wrapper', fdwname::text, '', '' FROM pg_foreign_data_wrapper
  WHERE has_foreign_data_wrapper_privilege(oid, 'USAGE')
UNION ALL
SELECT 5, 'server', srvname::text, '', '' FROM pg_foreign_server WHERE has_server_privilege(oid, 'USAGE')
ORDER BY 1, 3, 5
)SQL";

// MariaDB: the roles granted to the login that are not in use, whose
// rights SHOW GRANTS does not show (and SHOW GRANTS FOR needs the mysql database).
constexpr const char* kMariaDbUnusedRoles = R"SQL(
SELECT DISTINCT a.ROLE_NAME FROM information_schema.APPLICABLE_ROLES a
WHERE a.ROLE_NAME NOT IN (SELECT e.ROLE_NAME FROM information_schema.ENABLED_ROLES e WHERE e.ROLE_NAME IS NOT NULL)
ORDER BY 1
)SQL";

// Every row of a statement that reads, each cell as text.
QList<QStringList> rowsOf(odbc::Connection& connection, const QString& sql)
{
    odbc::Statement statement = connection.prepare(sql);
    odbc::Cursor cursor = statement.execute({});
    QList<QStringList> rows;
    while (cursor.next()) {
        QStringList row;
        for (int c = 0; c < cursor.columnCount(); ++c) {
            row << entryText(cursor.value(c));
        }
        rows << row;
    }
    return rows;
}

QString firstCell(odbc::Connection& connection, const QString& sql)
{
    const QList<QStringList> rows = rowsOf(connection, sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

QString throughRole(const QString& role)
{
    if (role.isEmpty()) {
        return {};
    }
    if (role == QLatin1String("PUBLIC")) {
        return QStringLiteral("（PUBLIC から）");
    }
    return QStringLiteral("（ロール「%1」から）").arg(role);
}

// "表「public.orders」の INSERT", "すべてのデータベースの SUPER".
QString rightsOn(const QString& object, const QString& rights)
{
    return object + QStringLiteral("の ") + rights;
}

// What a login can do, and what the check could not see.
struct LoginProbe
{
    QString login;
    QStringList rights; // each for a person: "表「public.orders」の INSERT, DELETE"
    QStringList unusedRoles;
};

LoginProbe probePostgres(odbc::Connection& connection)
{
    LoginProbe probe;
    probe.login = firstCell(connection, QStringLiteral("SELECT current_user::text AS login"));
    for (const QStringList& row : rowsOf(connection, QString::fromUtf8(kPostgresRights))) {
        if (row.size() < 5) {
            continue;
        }
        const QString& kind = row[1];
        const QString& object = row[2];
        const QString& via = row[4];
        if (kind == QLatin1String("superuser")) {
            // A superuser can do anything: the rest need not be named.
            probe.rights = { via.isEmpty()
                    ? QStringLiteral("スーパーユーザー")
                    : QStringLiteral("スーパーユーザーのロール「%1」（SET ROLE で）").arg(via) };
            return probe;
        }
        if (kind == QLatin1String("table")) {
            probe.rights << rightsOn(QStringLiteral("表「%1」").arg(object), row[3]) + throughRole(via);
        } else if (kind == QLatin1String("dblink")) {
            probe.rights << QStringLiteral("dblink（別の接続で書き込めます）");
        } else if (kind == QLatin1String("wrapper")) {
            probe.rights << QStringLiteral("外部データラッパー「%1」").arg(object);
        } else if (kind == QLatin1String("server")) {
            probe.rights << QStringLiteral("外部サーバー「%1」").arg(object);
        }
    }
    return probe;
}

LoginProbe probeMariaDb(odbc::Connection& connection)
{
    LoginProbe probe;
    probe.login = firstCell(connection, QStringLiteral("SELECT CURRENT_USER() AS login"));
    // SHOW GRANTS, not information_schema: only it shows the rights of the
    // roles in use and of PUBLIC. Its password hash is never read.
    for (const QStringList& row : rowsOf(connection, QStringLiteral("SHOW GRANTS"))) {
        if (row.isEmpty()) {
            continue;
        }
        if (const auto grant = check::grantBeyondReading(row.first())) {
            probe.rights << rightsOn(grant->object, grant->rights.join(QStringLiteral(", ")))
                    + throughRole(grant->grantee);
        }
    }
    for (const QStringList& row : rowsOf(connection, QString::fromUtf8(kMariaDbUnusedRoles))) {
        if (!row.isEmpty()) {
            probe.unusedRoles << row.first();
        }
    }
    return probe;
}

// 「a」、「b」
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names) {
        quoted << QStringLiteral("「%1」").arg(name);
    }
    return quoted.join(QStringLiteral("、"));
}

// "a、b、c、ほか 4 件"
QString listed(const QStringList& items)
{
    constexpr qsizetype kShown = 5;
    QString text = items.mid(0, kShown).join(QStringLiteral("、"));
    if (items.size() > kShown) {
        text += QStringLiteral("、ほか %1 件").arg(items.size() - kShown);
    }
    return text;
}

} // namespace

QList<CheckFinding> loginRightsFindings(
    odbc::Connection& connection, const QString& connectIni, const QString& user)
{
    const odbc::DatabaseKind database = connection.databaseKind();
    if (database != odbc::DatabaseKind::Postgres && database != odbc::DatabaseKind::MariaDb) {
        return {};
    }
    const ErrorPlace place { connectIni, QStringLiteral("CONNECT"), QStringLiteral("UID"), user };
    const auto endTransaction = [&connection] {
        try {
            connection.rollBack();
        } catch (const Error&) {
            // A connection that broke is told by the next prepare.
        }
    };
    LoginProbe probe;
    QList<CheckFinding> findings;
    try {
        connection.beginReadOnly();
        probe
            = database == odbc::DatabaseKind::Postgres ? probePostgres(connection) : probeMariaDb(connection);
    } catch (const Error& e) {
        endTransaction();
        findings << CheckFinding { Severity::Note, QStringLiteral("login-rights-unknown"), place,
            QStringLiteral("ログインの権限を確かめられませんでした。\n%1").arg(e.description()),
            QStringLiteral("レポートのログインには、読む表に SELECT の権限だけを与えてください。") };
        return findings;
    }
    endTransaction();
    const QString login = probe.login.isEmpty() ? user : probe.login;
    if (!probe.rights.isEmpty()) {
        findings << CheckFinding { Severity::Warning, QStringLiteral("login-can-write"), place,
            QStringLiteral("ログイン「%1」は読み取り (SELECT) のほかの権限を持っています: %2。")
                .arg(login, listed(probe.rights)),
            QStringLiteral("レポートには、読む表に SELECT の権限だけを持つログインを使ってください。"
                           "PRINT.SQL を実行する読み取り専用のトランザクションでは、別の接続（dblink など）や"
                           "サーバーの権限（スーパーユーザー、SUPER など）による変更は止められません。") };
    }
    if (!probe.unusedRoles.isEmpty()) {
        findings << CheckFinding { Severity::Note, QStringLiteral("login-rights-unknown"), place,
            QStringLiteral(
                "ログイン「%1」に与えられたロール %2 は使われていないため、その権限は確かめられません。")
                .arg(login, quotedNames(probe.unusedRoles)),
            QStringLiteral("SET ROLE で使えるロールにも、読む表に SELECT の権限だけを与えてください。") };
    }
    return findings;
}

} // namespace joken
