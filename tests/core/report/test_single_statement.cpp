// PRINT.SQL holds one statement: where a second one starts, as PostgreSQL,
// SQLite and MariaDB would read the text.

#include "core/report/SingleStatement.h"

#include <QTest>

using namespace joken;

// Needed for the database column below, since QTest keeps the values of a row as QVariant.
Q_DECLARE_METATYPE(joken::odbc::DatabaseKind)

class TestSingleStatement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStatement_data()
    {
        using odbc::DatabaseKind;
        QTest::addColumn<DatabaseKind>("database");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("line"); // 0: one statement
        const auto row = [](const char* name, DatabaseKind database, const QString& sql, int line) {
            QTest::newRow(name) << database << sql << line;
        };
        const QList<std::pair<const char*, DatabaseKind>> all { { "PostgreSQL", DatabaseKind::Postgres },
            { "SQLite", DatabaseKind::Sqlite }, { "MariaDB", DatabaseKind::MariaDb }, { "other", DatabaseKind::Other } };
        // The rows inside this loop must hold for the four kinds alike. The database's name in
        // front keeps the row names distinct.
        for (const auto& [name, database] : all) {
            const auto rowOf = [&](const char* what, const QString& sql, int line) {
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(what))))
                    << database << sql << line;
            };
            // One statement, however its semicolons are hidden.
            rowOf("plain", QStringLiteral("SELECT 1 AS x"), 0);
            // A semicolon followed by nothing but blanks and further semicolons starts no
            // statement.
            rowOf("closing semicolons and blanks", QStringLiteral("SELECT 1 AS x;\r\n ; \r\n"), 0);
            rowOf("comment after the end", QStringLiteral("SELECT 1;\r\n-- done; really\r\n/* ; */"), 0);
            rowOf("in a string", QStringLiteral("SELECT 'a;b' AS x, 'it''s; ok' AS y"), 0);
            rowOf("in a quoted name", QStringLiteral("SELECT 1 AS \"a;b\", 2 AS `c;d`"), 0);
            rowOf("in a line comment", QStringLiteral("SELECT 1 -- a; b\r\nAS x"), 0);
            rowOf("in a block comment", QStringLiteral("SELECT /* ; DELETE FROM t */ 1"), 0);
            rowOf("Japanese", QStringLiteral("SELECT 氏名 FROM 得意先 WHERE 地区 = '東日本；;'"), 0);
            // A second statement.
            rowOf("commit then delete", QStringLiteral("SELECT 1 AS x;\r\nCOMMIT;\r\nDELETE FROM victim"), 2);
            rowOf("on the same line", QStringLiteral("SELECT 1; DELETE FROM victim"), 1);
            rowOf("after a comment", QStringLiteral("SELECT 1;\r\n-- next\r\n\r\nDROP TABLE t"), 4);
            rowOf("after a string", QStringLiteral("SELECT 'x' AS y; DELETE FROM victim"), 1);
        }
        // Each database's own quoting.
        const QString backslash = QStringLiteral("SELECT 'a\\'; DELETE FROM victim; -- '");
        // If the backslash is a plain character, the literal ends right after it and DELETE is a
        // second statement. If it escapes the quote, the literal runs to the last quote and hides
        // both semicolons.
        row("PostgreSQL: a backslash is a character", DatabaseKind::Postgres, backslash, 1);
        row("SQLite: a backslash is a character", DatabaseKind::Sqlite, backslash, 1);
        row("MariaDB: a backslash may be a character", DatabaseKind::MariaDb, backslash, 1);
        row("MariaDB: a backslash escapes", DatabaseKind::MariaDb, QStringLiteral("SELECT 'it\\'s' AS x"), 0);
        row("PostgreSQL: E strings escape", DatabaseKind::Postgres,
            QStringLiteral("SELECT E'a\\'; b' AS x; DELETE FROM victim"), 1);
        row("PostgreSQL: E strings hide", DatabaseKind::Postgres, QStringLiteral("SELECT E'a\\'; b' AS x"), 0);
        const QString dollars = QStringLiteral("SELECT $$a; b$$ AS x, $q$;$q$ AS y");
        row("PostgreSQL: dollar quotes", DatabaseKind::Postgres, dollars, 0);
        // A dollar sign within a name opens no quote. Taking $b$ as an opening would swallow the
        // rest and miss the DELETE.
        row("PostgreSQL: dollar in a name", DatabaseKind::Postgres, QStringLiteral("SELECT a$b$ FROM t; DELETE FROM t"), 1);
        // A dollar quote that is never closed takes in the rest of the text, semicolon included.
        row("PostgreSQL: unclosed dollar quote", DatabaseKind::Postgres, QStringLiteral("SELECT $a$ ; x"), 0);
        row("MariaDB: no dollar quotes", DatabaseKind::MariaDb, dollars, 1);
        row("other: no dollar quotes either", DatabaseKind::Other, dollars, 1);
        const QString nested = QStringLiteral("SELECT 1 /* /* */ ; DELETE FROM victim */");
        row("PostgreSQL: comments nest", DatabaseKind::Postgres, nested, 0);
        // The comment ends at the first closing mark, so the semicolon after it counts; with
        // nesting, as in the row above, it is still inside.
        row("SQLite: comments do not nest", DatabaseKind::Sqlite, nested, 1);
        row("MariaDB: comments do not nest", DatabaseKind::MariaDb, nested, 1);
        row("MariaDB: hash comments", DatabaseKind::MariaDb, QStringLiteral("SELECT 1 # ; x\r\nAS y"), 0);
        row("PostgreSQL: a hash is an operator", DatabaseKind::Postgres, QStringLiteral("SELECT 1 #; DELETE FROM victim"), 1);
        // MariaDB takes two dashes as a comment only when a blank or control character follows, so
        // --x hides nothing.
        row("MariaDB: dashes need a blank", DatabaseKind::MariaDb, QStringLiteral("SELECT 1 --x; DELETE FROM victim"), 1);
        // For an unknown database it is enough that one reading finds a second statement: with #
        // as a comment there is none, with # as an operator there is.
        row("other: every reading", DatabaseKind::Other, QStringLiteral("SELECT 1 #; DELETE FROM victim"), 1);
    }
    void secondStatement()
    {
        QFETCH(odbc::DatabaseKind, database);
        QFETCH(QString, sql);
        QFETCH(int, line);
        const std::optional<int> found = lineOfSecondStatement(sql, database);
        // Lines count from 1, so 0 is free to stand for "no second statement".
        QCOMPARE(found.value_or(0), line);
    }
};

QTEST_GUILESS_MAIN(TestSingleStatement)
#include "test_single_statement.moc"
