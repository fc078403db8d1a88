/*
 * Checks which folder programDirectoryFromArgv0 derives from the way the program was started. One
 * test builds a temporary folder with bin/joken and a link to it in report, makes it the working
 * folder and asks for several spellings of the link's path. The other passes a bare name and
 * expects the folder of the running application.
 */
#include "core/settings/ProgramDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

class TestProgramDirectory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A report folder holds a symbolic link named "joken" to the installed
    // program: the folder of the link is the program's directory.
    void fromArgv0_data()
    {
        QTest::addColumn<QString>("argv0"); // relative to a temporary working folder
        QTest::addColumn<QString>("expected"); // relative to the same folder
        QTest::newRow("link in the working folder") << "./report/joken"
                                                    << "report";
        QTest::newRow("relative without dot") << "report/joken"
                                              << "report";
        QTest::newRow("dot-dot cleaned") << "report/../report/joken"
                                         << "report";
        QTest::newRow("absolute") << "<abs>report/joken"
                                  << "report";
    }
    void fromArgv0()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("report")));
        QFile program(dir.filePath(QStringLiteral("bin/joken")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        // Following the link would give "bin", so the expected "report" shows that it is not
        // resolved.
        QVERIFY(QFile::link(
            dir.filePath(QStringLiteral("bin/joken")), dir.filePath(QStringLiteral("report/joken"))));
        const QString home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // The temporary folder may itself be reached through a link, so the expected path is built
        // from its resolved form.
        const QString canonical = QDir(dir.path()).canonicalPath();
        argv0.replace(QStringLiteral("<abs>"), canonical + QLatin1Char('/'));
        const QString found = programDirectoryFromArgv0(argv0);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the process in a folder that is being deleted.
        QDir::setCurrent(home);
        QCOMPARE(found, canonical + QLatin1Char('/') + expected);
    }

    void foundThroughPath()
    {
        QCOMPARE(programDirectoryFromArgv0(QStringLiteral("joken")), QCoreApplication::applicationDirPath());
    }
};

QTEST_GUILESS_MAIN(TestProgramDirectory)
#include "test_programdirectory.moc"
