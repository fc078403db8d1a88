// Naming and placing finished workbooks.

#include "platform/Error.h"
#include "platform/spreadsheet/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;
using namespace joken::spreadsheet;

namespace {

const QDateTime kWhen(QDate(2025, 1, 2), QTime(3, 4, 5));

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class TestOutputFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("売上一覧") << QStringLiteral("売上一覧 20250102-030405");
        QTest::newRow("unsafe characters") << QStringLiteral("月報 1/2: \"A\" <B> | C*D?E\\F")
                                           << QStringLiteral("月報 1_2_ _A_ _B_ _ C_D_E_F 20250102-030405");
        QTest::newRow("control characters")
            << QStringLiteral("a\tb\nc\u007f") << QStringLiteral("a_b_c_ 20250102-030405");
        QTest::newRow("empty") << QString() << QStringLiteral("レポート 20250102-030405");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("レポート 20250102-030405");
        QTest::newRow("dots and blanks at the ends")
            << QStringLiteral(" ..隠し. ") << QStringLiteral("隠し 20250102-030405");
        QTest::newRow("inner dots stay")
            << QStringLiteral("v1.2 集計") << QStringLiteral("v1.2 集計 20250102-030405");
    }

    void baseName()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(outputBaseName(caption, kWhen), expected);
    }

    void longCaptionFitsAFileName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("ascii") << QString(400, QChar(u'a'));
        QTest::newRow("japanese") << QString(150, QChar(u'表'));
        QTest::newRow("surrogate pairs") << QStringLiteral("😀").repeated(100);
    }

    void longCaptionFitsAFileName()
    {
        QFETCH(QString, caption);
        const QString name = outputBaseName(caption, kWhen) + QStringLiteral(" (9999).xlsx");
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(QString::number(name.toUtf8().size())));
        QVERIFY(name.endsWith(QStringLiteral(" 20250102-030405 (9999).xlsx")));
        QVERIFY(caption.startsWith(name.left(name.indexOf(QStringLiteral(" 20250102")))));
        // The name survives a round trip through the file system.
        QTemporaryDir dir;
        writeFile(dir.filePath(name), "x");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
    }

    void freeNameNeverReplacesAFile()
    {
        QTemporaryDir dir;
        const QString base = QStringLiteral("報告 20250102-030405");
        writeFile(dir.filePath(base + QStringLiteral(".xlsx")), "first");
        writeFile(dir.filePath(base + QStringLiteral(" (2).xlsx")), "second");

        const QString scratch = createScratchFile(dir.path());
        writeFile(scratch, "new");
        const QString placed = moveToFreeName(scratch, dir.path(), base);
        QCOMPARE(placed, dir.filePath(base + QStringLiteral(" (3).xlsx")));
        QCOMPARE(readFile(placed), QByteArray("new"));
        QCOMPARE(readFile(dir.filePath(base + QStringLiteral(".xlsx"))), QByteArray("first"));
        QCOMPARE(readFile(dir.filePath(base + QStringLiteral(" (2).xlsx"))), QByteArray("second"));
        QVERIFY(!QFile::exists(scratch));

        const QString another = createScratchFile(dir.path());
        QCOMPARE(moveToFreeName(another, dir.path(), QStringLiteral("別")),
            dir.filePath(QStringLiteral("別.xlsx")));
    }

    void scratchFilesAreHiddenAndDistinct()
    {
        QTemporaryDir dir;
        const QString a = createScratchFile(dir.path());
        const QString b = createScratchFile(dir.path());
        QVERIFY(a != b);
        QVERIFY(QFileInfo(a).fileName().startsWith(u'.'));
        QVERIFY(QFile::exists(a) && QFile::exists(b));
        try {
            createScratchFile(dir.filePath(QStringLiteral("missing")));
            QFAIL("a scratch file in a missing folder");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QVERIFY2(e.description().contains(dir.filePath(QStringLiteral("missing"))),
                qPrintable(e.description()));
        }
    }

    void documentsFolderElseHome()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

        QCOMPARE(defaultOutputFolder(), home.path());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        QCOMPARE(defaultOutputFolder(), home.filePath(QStringLiteral("Documents")));

        // A documents folder named in user-dirs.dirs (a Japanese desktop's "ドキュメント").
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("ドキュメント")));
        writeFile(home.filePath(QStringLiteral(".config/user-dirs.dirs")),
            "XDG_DOCUMENTS_DIR=\"$HOME/"
            "\xe3\x83\x89\xe3\x82\xad\xe3\x83\xa5\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88\"\n");
        QCOMPARE(defaultOutputFolder(), home.filePath(QStringLiteral("ドキュメント")));
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_spreadsheet_output_file.moc"
