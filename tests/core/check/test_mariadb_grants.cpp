// MariaDB's SHOW GRANTS lines, as the server prints them, read for what they
// grant beyond reading. The password hash on a line is never part of it.

#include "core/check/MariaDbGrants.h"

#include <QTest>

using namespace joken;

// Gives one line per row to check::grantBeyondReading and flattens the optional result into one
// string, so a single comparison covers both whether a right was found and how it is reported.
class TestMariaDbGrants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatALineGrants_data()
    {
        QTest::addColumn<QString>("line");
        // "object | rights | grantee"; empty: the line only reads.
        QTest::addColumn<QString>("beyond");
        const auto row = [](const char* name, const char* line, const char* beyond) {
            QTest::newRow(name) << QString::fromUtf8(line) << QString::fromUtf8(beyond);
        };
        row("usage with the password hash",
            "GRANT USAGE ON *.* TO `reader`@`127.0.0.1` IDENTIFIED BY PASSWORD "
            "'*D821809F681A40A6E379B50D0463EFAE20BDD122'",
            "");
        row("select on a table", "GRANT SELECT ON `d1`.`t1` TO `reader`@`127.0.0.1`", "");
        row("select and show view on a database", "GRANT SELECT, SHOW VIEW ON `d1`.* TO `r`@`%`", "");
        // The comma inside the parentheses separates columns, not rights, and SELECT limited to
        // columns is still only reading.
        row("select on columns", "GRANT SELECT (`a`, `b`) ON `d1`.`t1` TO `r`@`%`", "");
        row("everything everywhere",
            "GRANT ALL PRIVILEGES ON *.* TO `joken_test`@`127.0.0.1` IDENTIFIED BY PASSWORD "
            "'*D598520671F1217591496981D80613312F248B4F'",
            "すべてのデータベース | ALL PRIVILEGES | ");
        row("super beside select", "GRANT SELECT, SUPER ON *.* TO `globw`@`127.0.0.1`",
            "すべてのデータベース | SUPER | ");
        // SELECT and SHOW VIEW are dropped from the list, which leaves INSERT alone.
        row("insert on a database", "GRANT SELECT, INSERT, SHOW VIEW ON `d1`.* TO `w`@`127.0.0.1`",
            "データベース「d1」 | INSERT | ");
        // The column list stays with its right, without the backquotes.
        row("update on a column", "GRANT SELECT, UPDATE (`y`) ON `d1`.`t1` TO `colw`@`127.0.0.1`",
            "表「d1.t1」 | UPDATE (y) | ");
        // A grantee without a host is named in the third part, as here, for `odd role` and for
        // PUBLIC; the rows with user@host leave that part empty.
        row("a role's rights", "GRANT INSERT, DELETE ON `d1`.`t2` TO `writer`",
            "表「d1.t2」 | INSERT, DELETE | writer");
        row("a role with a blank in its name", "GRANT UPDATE ON `d1`.`t1` TO `odd role`",
            "表「d1.t1」 | UPDATE | odd role");
        row("PUBLIC", "GRANT INSERT ON `d1`.`t2` TO PUBLIC", "表「d1.t2」 | INSERT | PUBLIC");
        // A doubled backquote inside a quoted name stands for one, so `a``b` reads as a`b. The
        // words "on to" are part of a name here and must not be taken for the keywords ON and TO.
        row("names with quotes and keywords", "GRANT DELETE ON `a``b`.`on to` TO `u`@`h`",
            "表「a`b.on to」 | DELETE | ");
        // SELECT alone would give nothing; the right to pass it on is what gets reported.
        row("grant option", "GRANT SELECT ON `d1`.`t1` TO `misc`@`127.0.0.1` WITH GRANT OPTION",
            "表「d1.t1」 | GRANT OPTION | ");
        row("a procedure", "GRANT EXECUTE ON PROCEDURE `d1`.`p` TO `misc`@`127.0.0.1`",
            "プロシージャ「d1.p」 | EXECUTE | ");
        // The user name before the @ is empty, hence "@%". The trailing option is added after
        // PROXY in the same list.
        row("proxy", "GRANT PROXY ON ``@`%` TO `root`@`localhost` WITH GRANT OPTION",
            "ユーザー「@%」 | PROXY, GRANT OPTION | ");
        // Membership has no ON part and yields nothing here; what the role may do is read from the
        // role's own line, as in the row for writer above.
        row("a role granted", "GRANT `writer` TO `roleu`@`127.0.0.1`", "");
        row("a role granted with admin option", "GRANT `writer` TO `root`@`localhost` WITH ADMIN OPTION", "");
        row("default role", "SET DEFAULT ROLE `writer` FOR `roleu`@`127.0.0.1`", "");
        // The words stand inside a quoted string after USING, so they grant nothing.
        row("a password that looks like a grant",
            "GRANT USAGE ON *.* TO `u`@`h` IDENTIFIED VIA ed25519 USING 'WITH GRANT OPTION'", "");
    }
    void readsWhatALineGrants()
    {
        QFETCH(QString, line);
        QFETCH(QString, beyond);
        const std::optional<check::GrantBeyondReading> grant = check::grantBeyondReading(line);
        // No grant becomes a null QString, which compares equal to the empty text in the rows. A
        // grant with all parts empty would still show its separators and so could not pass for
        // none.
        const QString found = grant
            ? QStringLiteral("%1 | %2 | %3")
                  .arg(grant->object, grant->rights.join(QStringLiteral(", ")), grant->grantee)
            : QString();
        QCOMPARE(found, beyond);
    }
};

QTEST_GUILESS_MAIN(TestMariaDbGrants)
#include "test_mariadb_grants.moc"
