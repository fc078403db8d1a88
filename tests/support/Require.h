#pragma once

// What a test needs of the machine: a test server, a program. Where it is
// missing the test function (or data row) is skipped; in CI (CI=true), where
// scripts/test.sh provides everything, it fails instead, so that nothing is
// left out unseen. Macros, because QSKIP and QFAIL end only the function
// they are written in: a helper function could not end the test.

#include "support/OdbcSandbox.h"

#include <QString>
#include <QTest>

namespace joken::test {

// Whether a missing server or program fails the test instead of skipping it.
inline bool missingFails()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// Whether the database a data row names can be reached: SQLite always (a
// file), PostgreSQL and MariaDB when the test command started their test
// servers. Names as the tests write them, in any case: "sqlite", "SQLite",
// "postgres", "PostgreSQL", "mariadb", "MariaDB".
inline bool databaseReachable(const QString& database)
{
    const QString name = database.toLower();
    if (name == QLatin1String("sqlite")) {
        return true;
    }
    if (name == QLatin1String("postgres") || name == QLatin1String("postgresql")) {
        return OdbcSandbox::postgresAvailable();
    }
    if (name == QLatin1String("mariadb")) {
        return OdbcSandbox::mariadbAvailable();
    }
    qFatal("no such test database: %s", qPrintable(database));
}

} // namespace joken::test

// Skips the test when `available` is false, and fails it in CI. `missing`
// (a C string) says what is missing and how to get it.
#define JOKEN_REQUIRE(available, missing)                                                                    \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            if (joken::test::missingFails()) {                                                               \
                QFAIL(missing);                                                                              \
            }                                                                                                \
            QSKIP(missing);                                                                                  \
        }                                                                                                    \
    } while (false)

#define JOKEN_REQUIRE_POSTGRES()                                                                             \
    JOKEN_REQUIRE(joken::test::OdbcSandbox::postgresAvailable(),                                             \
        "no PostgreSQL test server (run the tests through scripts/test.sh)")

#define JOKEN_REQUIRE_MARIADB()                                                                              \
    JOKEN_REQUIRE(joken::test::OdbcSandbox::mariadbAvailable(),                                              \
        "no MariaDB test server (run the tests through scripts/test.sh)")

// For a data row naming its database (see databaseReachable).
#define JOKEN_REQUIRE_DATABASE(database)                                                                     \
    JOKEN_REQUIRE(joken::test::databaseReachable(database),                                                  \
        qPrintable(QStringLiteral("no %1 test server (run the tests through scripts/test.sh)").arg(database)))
