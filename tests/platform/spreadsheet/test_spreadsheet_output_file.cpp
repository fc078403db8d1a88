// Naming and placing finished workbooks.

#include "platform/Error.h"
#include "platform/spreadsheet/OutputFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace joken;
using namespace joken::spreadsheet;

namespace {

// A fixed moment, so expected names can be written out in full. Its parts all differ and are below
// ten, so swapped fields or a lost leading zero would change the suffix " 20250102-030405".
const QDateTime kWhen(QDate(2025, 1, 2), QTime(3, 4, 5));

// A scratch file nobody holds any more.
QString scratchIn(const QString& folder)
{
    // The open descriptor is what holds the file. Closing it ends the hold but leaves the file on
    // disk, so the returned path can still be written to and moved.
    const ScratchFile scratch = createScratchFile(folder);
    ::close(scratch.fd);
    return scratch.path;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a `_data` partner once per row of that
// partner. Tests that need files build their own temporary folder, which goes away with its
// contents at the end of the run, so no test depends on another's files.
class TestOutputFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseName_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("売上一覧") << QStringLiteral("売上一覧 20250102-030405");
        // Each unsafe character becomes one underscore and neighbours are not merged, while blanks
        // stay: `1/2: "A"` gives `1_2_ _A_`.
        QTest::newRow("unsafe characters") << QStringLiteral("月報 1/2: \"A\" <B> | C*D?E\\F")
                                           << QStringLiteral("月報 1_2_ _A_ _B_ _ C_D_E_F 20250102-030405");
        // The DEL at the end is replaced like the tab and the newline, not trimmed away.
        QTest::newRow("control characters")
            << QStringLiteral("a\tb\nc\u007f") << QStringLiteral("a_b_c_ 20250102-030405");
        QTest::newRow("empty") << QString() << QStringLiteral("レポート 20250102-030405");
        // Trimming leaves nothing here, so the result is the same fallback title as for a null
        // caption.
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("レポート 20250102-030405");
        // Blanks and dots are stripped in any mixture from both ends. A dot left in front would
        // make the workbook a hidden file.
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
        // The limit counts UTF-8 bytes, not characters. These captions take 400 bytes, 150 × 3 =
        // 450 and 100 × 4 = 400, so each has to be cut.
        QTest::newRow("ascii") << QString(400, QChar(u'a'));
        QTest::newRow("japanese") << QString(150, QChar(u'表'));
        QTest::newRow("surrogate pairs") << QStringLiteral("😀").repeated(100);
    }

    void longCaptionFitsAFileName()
    {
        QFETCH(QString, caption);
        // Room must remain for the counter that `moveToFreeName` may add. The time takes 16 bytes
        // and " (9999).xlsx" 12, which leaves the caption at most 227 of 255: 75 kana or kanji, or
        // 56 emoji.
        const QString name = outputBaseName(caption, kWhen) + QStringLiteral(" (9999).xlsx");
        QVERIFY2(name.toUtf8().size() <= 255, qPrintable(QString::number(name.toUtf8().size())));
        QVERIFY(name.endsWith(QStringLiteral(" 20250102-030405 (9999).xlsx")));
        // What stands before the time must be an unaltered beginning of the caption.
        QVERIFY(caption.startsWith(name.left(name.indexOf(QStringLiteral(" 20250102")))));
        // The name survives a round trip through the file system.
        QTemporaryDir dir;
        test::writeFile(dir.filePath(name), "x");
        // This also catches a cut through a surrogate pair: half a pair has no UTF-8 form, so the
        // name read back would differ.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { name });
    }

    void freeNameNeverReplacesAFile()
    {
        QTemporaryDir dir;
        const QString base = QStringLiteral("報告 20250102-030405");
        // The plain name and "(2)" are both taken, so the search has to go on to "(3)". Counting
        // starts at 2 because the file without a number is the first.
        test::writeFile(dir.filePath(base + QStringLiteral(".xlsx")), "first");
        test::writeFile(dir.filePath(base + QStringLiteral(" (2).xlsx")), "second");

        const QString scratch = scratchIn(dir.path());
        test::writeFile(scratch, "new");
        const QString placed = moveToFreeName(scratch, dir.path(), base);
        QCOMPARE(placed, dir.filePath(base + QStringLiteral(" (3).xlsx")));
        QCOMPARE(test::readAll(placed), QByteArray("new"));
        QCOMPARE(test::readAll(dir.filePath(base + QStringLiteral(".xlsx"))), QByteArray("first"));
        QCOMPARE(test::readAll(dir.filePath(base + QStringLiteral(" (2).xlsx"))), QByteArray("second"));
        // The scratch file is moved, not copied, so nothing remains under its old name.
        QVERIFY(!QFile::exists(scratch));

        // With no file in the way, the name gets no counter.
        const QString another = scratchIn(dir.path());
        QCOMPARE(moveToFreeName(another, dir.path(), QStringLiteral("別")),
            dir.filePath(QStringLiteral("別.xlsx")));
    }

    void scratchFilesAreHiddenDistinctAndHeld()
    {
        QTemporaryDir dir;
        const ScratchFile a = createScratchFile(dir.path());
        const ScratchFile b = createScratchFile(dir.path());
        QVERIFY(a.path != b.path);
        QVERIFY(QFileInfo(a.path).fileName().startsWith(u'.'));
        QVERIFY(QFile::exists(a.path) && QFile::exists(b.path));
        // Held while open: no cleaner takes them.
        QCOMPARE(abandonedScratchFiles(dir.path()), QStringList());
        QCOMPARE(removeAbandonedScratchFiles(dir.path()), QStringList());
        ::close(a.fd);
        QCOMPARE(abandonedScratchFiles(dir.path()), QStringList { a.path });
        // Files of other names are never touched, whatever they look like.
        for (const char* other : { ".joken-0123.xlsx.part", ".joken-0123456789abcdeg.xlsx.part", "joken.xlsx.part" }) {
            // Three near misses: four characters in the middle instead of sixteen, a `g` among the
            // hex digits, and no leading dot.
            test::writeFile(dir.filePath(QString::fromLatin1(other)), "x");
        }
        // Only `a` goes: it matches the name pattern and nobody holds it. `b` matches too, but its
        // descriptor is still open.
        QCOMPARE(removeAbandonedScratchFiles(dir.path()), QStringList { a.path });
        QVERIFY(!QFile::exists(a.path));
        QVERIFY(QFile::exists(b.path));
        // The three near misses and `b`. Without `QDir::Hidden` the names with a leading dot would
        // not be counted.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
        ::close(b.fd);
        try {
            createScratchFile(dir.filePath(QStringLiteral("missing")));
            QFAIL("a scratch file in a missing folder");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            QVERIFY2(e.description().contains(dir.filePath(QStringLiteral("missing"))),
                qPrintable(e.description()));
        }
    }

    // What a name given for the workbook comes to. The kernel resolves it:
    // "link/../x" is beside the link's target, not beside the link.
    void givenNames_data()
    {
        QTest::addColumn<QString>("given"); // in the test folder; "@" stands for it
        QTest::addColumn<QString>("path"); // where it goes; empty: refused
        QTest::newRow("new name") << "new.xlsx" << "@/new.xlsx";
        QTest::newRow("regular file") << "file.xlsx" << "@/file.xlsx";
        QTest::newRow("link to a file: the link") << "file-link.xlsx" << "@/file-link.xlsx";
        QTest::newRow("dangling link: the link") << "nowhere.xlsx" << "@/nowhere.xlsx";
        // `out/linkdir` leads to `elsewhere/target`, whose parent is `elsewhere`. Tidying the path
        // as text would give `out/r.xlsx` instead.
        QTest::newRow("dot-dot through a link") << "out/linkdir/../r.xlsx" << "@/elsewhere/r.xlsx";
        QTest::newRow("folder") << "out" << "";
        // The slash asks for a folder, so the name is refused although nothing called `new.xlsx`
        // exists.
        QTest::newRow("trailing slash") << "new.xlsx/" << "";
        QTest::newRow("dot") << "out/." << "";
        QTest::newRow("dot-dot") << "out/.." << "";
        QTest::newRow("link to a folder") << "out/linkdir" << "";
        QTest::newRow("fifo") << "fifo" << "";
        QTest::newRow("link to a fifo") << "fifo-link" << "";
        QTest::newRow("device") << "/dev/null" << "";
        QTest::newRow("link to a device") << "null-link" << "";
        QTest::newRow("missing folder") << "missing/r.xlsx" << "";
        QTest::newRow("empty") << "" << "";
    }
    void givenNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, path);
        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link. Expected paths are built from
        // the resolved root so that they compare equal to resolved results.
        const QString root = QDir(dir.path()).canonicalPath();
        QDir(root).mkpath(QStringLiteral("out"));
        QDir(root).mkpath(QStringLiteral("elsewhere/target"));
        test::writeFile(root + QStringLiteral("/file.xlsx"), "old");
        QVERIFY(QFile::link(root + QStringLiteral("/file.xlsx"), root + QStringLiteral("/file-link.xlsx")));
        // `/none` is never created, which leaves this link dangling.
        QVERIFY(QFile::link(root + QStringLiteral("/none"), root + QStringLiteral("/nowhere.xlsx")));
        QVERIFY(QFile::link(root + QStringLiteral("/elsewhere/target"), root + QStringLiteral("/out/linkdir")));
        QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("/fifo")).constData(), 0600), 0);
        QVERIFY(QFile::link(root + QStringLiteral("/fifo"), root + QStringLiteral("/fifo-link")));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), root + QStringLiteral("/null-link")));

        const QString before = QDir::currentPath();
        QDir::setCurrent(root);
        // The current folder belongs to the whole process, and a failed check returns early, so a
        // guard puts it back. Declared after `dir`, it runs first, and the process has left the
        // folder before it is deleted.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        try {
            const OutputName out = resolveOutputName(given);
            // Reaching this line means the name was accepted, which is wrong for a row with an
            // empty path.
            QVERIFY2(!path.isEmpty(), qPrintable(QStringLiteral("taken: ") + out.path));
            QCOMPARE(out.path, QString(path).replace(u'@', root));
            QCOMPARE(out.folder, QFileInfo(out.path).path());
        } catch (const Error& e) {
            QVERIFY2(path.isEmpty(), qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Workbook);
            // The error carries the name as it was given, not a resolved path, so the user
            // recognises it.
            QCOMPARE(e.place().file, given);
            QVERIFY2(e.description().contains(QStringLiteral("「%1」").arg(given)), qPrintable(e.description()));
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
        // Both variables point into the temporary home, so the real user's folders and settings
        // cannot affect the result.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

        QCOMPARE(defaultOutputFolder(), home.path());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        // The same call now gives another answer, so the folder must be looked up anew each time
        // and not remembered.
        QCOMPARE(defaultOutputFolder(), home.filePath(QStringLiteral("Documents")));

        // A documents folder named in user-dirs.dirs (a Japanese desktop's "ドキュメント").
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("ドキュメント")));
        // The escaped bytes are the UTF-8 form of the folder made above, and `$HOME` stands for
        // the temporary home.
        test::writeFile(home.filePath(QStringLiteral(".config/user-dirs.dirs")),
            "XDG_DOCUMENTS_DIR=\"$HOME/"
            "\xe3\x83\x89\xe3\x82\xad\xe3\x83\xa5\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88\"\n");
        // `Documents` still exists, so this shows that the configured folder wins over it.
        QCOMPARE(defaultOutputFolder(), home.filePath(QStringLiteral("ドキュメント")));
    }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_spreadsheet_output_file.moc"
#include "support/TestFiles.h"
