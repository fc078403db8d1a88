/*
 * Checks readTextFile, which returns a whole file as text in which each line ends in CR LF. Its
 * results fall into three groups: the decoded text, an empty string where there is nothing to
 * read, and an Error where a file is there but cannot be reached or read. Each group has a
 * table-driven test, and a last test feeds in very large and random files.
 */
#include "SettingsTestFiles.h"
#include "core/settings/TextFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace joken;
using namespace joken::test;

class TestTextFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two lines, no final break")
            << QByteArray("SELECT *\r\nFROM t") << "SELECT *\r\nFROM t\r\n";
        QTest::newRow("final break") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << "\r\n\r\n";
        // An LF alone does not end a line but stays inside it. The whole file is thus one
        // unfinished line, and CR LF is added after its last LF.
        QTest::newRow("LF only is one line") << QByteArray("a\nb\n") << "a\nb\n\r\n";
        QTest::newRow("CR only") << QByteArray("a\rb\r") << "a\r\nb\r\n";
        // Three lines come out: "a", "b\nc" and "d". The CR before "d" becomes CR LF, and the last
        // line gets one too.
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << "a\r\nb\nc\r\nd\r\n";
        QTest::newRow("LF after a line break") << QByteArray("a\r\n\n") << "a\r\n\n\r\n";
        QTest::newRow("UTF-8") << QByteArray("-- 売上\r\nSELECT ?") << "-- 売上\r\nSELECT ?\r\n";
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbfSELECT 1") << "SELECT 1\r\n";
        QTest::newRow("CP932") << QByteArray("-- \x94\x84\x8f\xe3\r\nWHERE \x83\x5c = ?")
                               << "-- 売上\r\nWHERE ソ = ?\r\n";
        // The length is given because a QByteArray made from the literal alone would stop at the
        // NUL.
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3)
                                    << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\n"));
    }
    void lines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        const QString sql = path(QStringLiteral("PRINT.SQL"));
        writeFile(sql, file);
        QCOMPARE(readTextFile(sql), expected);
    }

    // None of these may throw. The pipe has no writer, so it must also be recognised before an
    // ordinary open could block on it.
    void nothingToRead_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("empty path") << "<empty>";
        QTest::newRow("missing file") << "none.sql";
        QTest::newRow("missing folder") << "none/PRINT.SQL";
        QTest::newRow("folder") << "sub";
        QTest::newRow("pipe") << "pipe";
    }
    void nothingToRead()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
        const QString p = relative == QLatin1String("<empty>") ? QString() : dir.filePath(relative);
        QCOMPARE(readTextFile(p), QString());
    }

    void failureThrowsWithThePath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("start");
        // Each row fails at a different step, finding, reading or opening the file, and each step
        // has its own message.
        QTest::newRow("symbolic link loop") << "loop"
                                            << "ファイルを検索できません: ";
        QTest::newRow("read fails") << "read"
                                    << "ファイルを読み込めません: ";
        if (permissionsBind()) {
            QTest::newRow("unreadable") << "unreadable"
                                        << "ファイルを開けません: ";
        }
    }
    void failureThrowsWithThePath()
    {
        QFETCH(QString, kind);
        QFETCH(QString, start);
        QTemporaryDir dir;
        QString p = dir.filePath(QStringLiteral("PRINT.SQL"));
        if (kind == QLatin1String("loop")) {
            // A link to itself can never be resolved, so the system reports an error other than
            // "not found", and that must not pass as a missing file.
            QVERIFY(QFile::link(p, p));
        } else if (kind == QLatin1String("read")) {
            // A regular file whose first bytes cannot be read.
            p = QStringLiteral("/proc/self/mem");
        } else {
            writeFile(p, "SELECT 1");
            QVERIFY(QFile::setPermissions(p, QFile::WriteOwner));
        }
        try {
            readTextFile(p);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::File);
            QCOMPARE(e.place().file, p);
            // The description starts with the message and the path, then a line break; the text
            // after that is not compared.
            QVERIFY2(e.description().startsWith(start + p + QLatin1Char('\n')), qPrintable(e.description()));
        }
    }

    // Files no one would call a query: still read at once, without a crash.
    void bigAndBrokenFiles()
    {
        const QString big = path(QStringLiteral("big.sql"));
        const QByteArray line("SELECT column_a, column_b FROM a_table WHERE x = ?\n");
        // The line has 51 bytes and is repeated 205603 times, which makes 10485653 bytes. As no CR
        // occurs, the text must be just two characters longer.
        const QByteArray bytes = line.repeated(10 * 1024 * 1024 / line.size());
        writeFile(big, bytes);
        const QString text = readTextFile(big);
        QCOMPARE(text.size(), bytes.size() + 2); // one line: its LFs, then CR LF
        QVERIFY(text.endsWith(QStringLiteral("?\n\r\n")));

        const QString garbage = path(QStringLiteral("garbage.sql"));
        QByteArray noise(1024 * 1024, '\0');
        QRandomGenerator random(19700101);
        for (char& b : noise) {
            b = char(random.bounded(256));
        }
        writeFile(garbage, noise);
        const QString decoded = readTextFile(garbage);
        QVERIFY(decoded.endsWith(QStringLiteral("\r\n")));
        // A CP932 character takes at most two bytes, so 1048576 bytes must give more than 524288
        // characters once the final CR LF is added; fewer would mean that text was lost.
        QVERIFY(decoded.size() > noise.size() / 2);
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
