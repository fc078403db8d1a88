/*
 * Checks how the names of ODBC data sources are listed, in two ways. machineList writes real ini
 * files, points the driver manager at them through environment variables and compares
 * dataSourceNames() with the names in file order. driverManagerAnswers feeds
 * collectDataSourceNames() scripted answers instead, so that errors, cut names and missing lengths
 * can be tried. The system folder has to be set in initTestCase, before the driver manager is
 * first asked, and stays for the whole run, while the user file is new for each row.
 */
#include "platform/odbc/DataSourceList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <vector>

using namespace joken::odbc;

namespace {

// One scripted reply to a call for the next name; a test row holds them in the order they are
// given out.
struct Answer
{
    // By the rows below, 0 brings a name, 1 a name cut short, 100 the end and -1 an error.
    int rc;
    QString name; // written into the buffer with a terminator
    bool setsLength; // false: the length of the call before stays
};

// User data sources in a file of their own (ODBCINI); system ones in odbc.ini
// of the system folder (ODBCSYSINI). The driver manager reads ODBCSYSINI once
// per process, so the system folder stays and only its file is rewritten.
class DataSourceFiles
{
public:
    // Both files are written even for an empty list, so no name of the row before is left in the
    // system file. ODBCINI goes on naming the user file after this object is gone, until the next
    // one sets it.
    DataSourceFiles(const QString& systemDir, const QStringList& user, const QStringList& system)
    {
        write(QDir(systemDir).filePath(QStringLiteral("odbc.ini")), sections(system));
        const QString userFile = m_userDir.filePath(QStringLiteral("odbc.ini"));
        write(userFile, sections(user));
        qputenv("ODBCINI", QFile::encodeName(userFile));
    }

    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

private:
    static QString sections(const QStringList& names)
    {
        QString text;
        for (const QString& name : names) {
            // One arg call fills both places of %1: U1 gives the section [U1] and the path
            // /nowhere/U1.db.
            text += QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=/nowhere/%1.db\n\n").arg(name);
        }
        return text;
    }
    QTemporaryDir m_userDir;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Answer>)

class TestDataSources : public QObject
{
    Q_OBJECT
    QTemporaryDir m_systemDir;

private Q_SLOTS:
    void initTestCase()
    {
        DataSourceFiles::write(m_systemDir.filePath(QStringLiteral("odbcinst.ini")),
            QStringLiteral("[SQLite3]\nDriver=libsqlite3odbc.so\n"));
        qputenv("ODBCSYSINI", QFile::encodeName(m_systemDir.path()));
    }

    void machineList_data()
    {
        QTest::addColumn<QStringList>("user");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList() << QStringList() << QStringList();
        // In no sorted order: with or without regard to case, Mid Name would come before ZEBRA.
        const QStringList several { QStringLiteral("ZEBRA"), QStringLiteral("alpha"),
            QStringLiteral("販売管理"), QStringLiteral("Mid Name"), QStringLiteral("受注DB"),
            QStringLiteral("売上_2026") };
        QTest::newRow("several, as the file holds them") << several << QStringList() << several;
        QTest::newRow("user ones, then system ones")
            << QStringList { QStringLiteral("U2"), QStringLiteral("U1") }
            << QStringList { QStringLiteral("S1") }
            << QStringList { QStringLiteral("U2"), QStringLiteral("U1"), QStringLiteral("S1") };
        QTest::newRow("neither kind sorted") << QStringList { QStringLiteral("b"), QStringLiteral("A") }
                                             << QStringList { QStringLiteral("D"), QStringLiteral("c") }
                                             << QStringList { QStringLiteral("b"), QStringLiteral("A"),
                                                    QStringLiteral("D"), QStringLiteral("c") };
        QTest::newRow("system ones only")
            << QStringList() << QStringList { QStringLiteral("S1"), QStringLiteral("S0") }
            << QStringList { QStringLiteral("S1"), QStringLiteral("S0") };
    }
    void machineList()
    {
        QFETCH(QStringList, user);
        QFETCH(QStringList, system);
        QFETCH(QStringList, expected);
        // Held in a variable until the end of the test, since its destructor removes the user
        // folder that dataSourceNames() needs.
        const DataSourceFiles files(m_systemDir.path(), user, system);
        QCOMPARE(dataSourceNames(), expected);
    }

    // Answers the real driver manager does not give on demand.
    void driverManagerAnswers_data()
    {
        QTest::addColumn<std::vector<Answer>>("answers");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("end of names adds nothing")
            << std::vector<Answer> { { 100, {}, false } } << QStringList();
        // The null name writes nothing to the buffer and only sets the length to 0, so what an
        // earlier call left there must not count. The blanks around B stay: only a name of nothing
        // but blanks is dropped.
        QTest::newRow("blank names skipped") << std::vector<Answer> { { 0, QStringLiteral("A"), true },
            { 0, QStringLiteral("   "), true }, { 0, QString(), true }, { 0, QStringLiteral(" B "), true },
            { 100, {}, false } } << QStringList { QStringLiteral("A"), QStringLiteral(" B ") };
        QTest::newRow("a name cut short is the last")
            << std::vector<Answer> { { 0, QStringLiteral("A"), true }, { 1, QStringLiteral("CUT"), true },
                   { 0, QStringLiteral("C"), true }, { 100, {}, false } }
            << QStringList { QStringLiteral("A"), QStringLiteral("CUT") };
        QTest::newRow("an error ends the list") << std::vector<Answer> { { 0, QStringLiteral("A"), true },
            { -1, {}, false }, { 0, QStringLiteral("C"), true } }
                                                << QStringList { QStringLiteral("A") };
        // XY and its terminator take three characters, but the length is still the 4 of ABCD, so
        // the name has to end at the terminator.
        QTest::newRow("a call that sets no length keeps the one before, up to the terminator")
            << std::vector<Answer> { { 0, QStringLiteral("ABCD"), true }, { 0, QStringLiteral("XY"), false },
                   { 100, {}, false } }
            << QStringList { QStringLiteral("ABCD"), QStringLiteral("XY") };
    }
    void driverManagerAnswers()
    {
        QFETCH(std::vector<Answer>, answers);
        QFETCH(QStringList, expected);
        std::size_t call = 0;
        const QStringList names
            = collectDataSourceNames([&](char16_t* buffer, short capacity, short* length) {
                  // at() throws when more answers are asked for than the row holds, so calling on
                  // past the end of the script does not go unnoticed.
                  const Answer& a = answers.at(call++);
                  if (!a.name.isNull()) {
                      Q_ASSERT(a.name.size() < capacity);
                      std::copy(a.name.utf16(), a.name.utf16() + a.name.size() + 1, buffer);
                  }
                  if (a.setsLength) {
                      *length = static_cast<short>(a.name.size());
                  }
                  return a.rc;
              });
        QCOMPARE(names, expected);
    }
};

QTEST_GUILESS_MAIN(TestDataSources)
#include "test_odbc_data_sources.moc"
