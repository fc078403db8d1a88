/*
 * Runs the INI functions iniValue, putIniValue and removeIniKey, and fileExists, on real files in
 * temporary folders. In the table-driven tests a slot ending in _data supplies the rows, and the
 * slot of the same name runs once for each row. Files are written and compared as raw bytes,
 * because encoding, line endings and untouched lines are part of what is checked. Slots that share
 * m_dir use different file names, while tests that list a folder's entries make a folder of their
 * own. Refused writes are expected as an Error that names the file and the key.
 */
#include "SettingsTestFiles.h"
#include "support/ReadOnlyFolder.h"
#include "core/settings/Profile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace joken;
using namespace joken::test;

namespace {

// CP932 bytes of the Japanese words used below.
const QByteArray kSetsuzokuCp932("\x90\xda\x91\xb1"); // 接続
// Two of the four characters end in 0x5B, the ASCII code of "[", so a parser that looks at single
// bytes could see a section header inside the word.
const QByteArray kUserCp932("\x83\x86\x81\x5b\x83\x55\x81\x5b"); // ユーザー
const QByteArray kYamadaCp932("\x8e\x52\x93\x63"); // 山田
const QByteArray kZoneCp932("\x83\x5d\x81\x5b\x83\x93"); // ゾーン (0x5D = "]" inside)
// The second byte, 0x5C, is the ASCII backslash; it must stay part of the character.
const QByteArray kSoCp932("\x83\x5c"); // ソ
const QByteArray kACp932("\x82\xa0"); // あ
const QByteArray kBom("\xef\xbb\xbf");

} // namespace

// QTest runs all slots on one object, so m_dir and the files in it last from slot to slot until
// the object is destroyed.
class TestProfile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Expected values are what is left after trimming, unquoting and cutting. A plain literal fed
    // with << is stored as a QString, so a cell of a QByteArray column must be built as a
    // QByteArray explicitly.
    void getIniValue_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString a = QStringLiteral("A");
        const QString k = QStringLiteral("k");
        QTest::newRow("plain") << QByteArray("[A]\nk=v\n") << a << k << "v";
        // Section and key names match whatever the case of their ASCII letters, on both sides:
        // "cONNECT" finds [Connect] and "DSN" finds Dsn.
        QTest::newRow("names in other case") << QByteArray("[Connect]\nDsn=v\n") << "cONNECT"
                                             << "DSN"
                                             << "v";
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ A ]  \n \t k  =   some value \t \n") << a << k << "some value";
        // The names passed in are trimmed like those in the file, so " A " still finds [A].
        QTest::newRow("blanks around the asked names") << QByteArray("[A]\nk=v\n") << " A "
                                                       << "\tk "
                                                       << "v";
        // Blanks outside the quotes go first; otherwise the quotes would not be the first and last
        // characters and would stay.
        QTest::newRow("double quotes") << QByteArray("[A]\nk=  \"a b\"  \n") << a << k << "a b";
        QTest::newRow("single quotes") << QByteArray("[A]\nk='x'\n") << a << k << "x";
        // Unquoting is done once: ""x"" loses its outer pair and gives "x" with quotes still
        // around it.
        QTest::newRow("one pair only") << QByteArray("[A]\nk=\"\"x\"\"\n") << a << k << "\"x\"";
        // Trimming is not repeated after the quotes are gone, so quoting is the way to keep blanks
        // at the ends of a value.
        QTest::newRow("blanks inside quotes kept") << QByteArray("[A]\nk=\" a \"\n") << a << k << " a ";
        QTest::newRow("mixed quotes kept") << QByteArray("[A]\nk=\"x'\n") << a << k << "\"x'";
        // A single character cannot be both the opening and the closing quote, so a value of
        // length one is left alone.
        QTest::newRow("lone quote kept") << QByteArray("[A]\nk=\"\n") << a << k << "\"";
        QTest::newRow("empty quotes") << QByteArray("[A]\nk=''\n") << a << k << "";
        QTest::newRow("empty value") << QByteArray("[A]\nk=\nj=2\n") << a << k << "";
        // The first equals sign splits the line; later ones belong to the value, so "k = a=b"
        // gives "a=b".
        QTest::newRow("value holds equals") << QByteArray("[A]\nk = a=b\n") << a << k << "a=b";
        // A missing section, a missing key and an empty value all compare equal to "" here,
        // because QString's comparison does not tell null from empty.
        QTest::newRow("missing section") << QByteArray("[B]\nk=v\n") << a << k << "";
        QTest::newRow("missing key") << QByteArray("[A]\nj=v\n") << a << k << "";
        // The search ends at the next header: k=2 belongs to [B] and must not be returned for [A].
        QTest::newRow("key of the next section") << QByteArray("[A]\nj=1\n[B]\nk=2\n") << a << k << "";
        QTest::newRow("key before any section") << QByteArray("k=1\n[A]\nk=2\n") << a << k << "2";
        QTest::newRow("first key wins") << QByteArray("[A]\nk=1\nK=2\n") << a << k << "1";
        QTest::newRow("first section wins") << QByteArray("[A]\nk=1\n[a]\nk=2\n") << a << k << "1";
        // A second [A] is not merged with the first, so its k=2 is never reached.
        QTest::newRow("only the first section is searched")
            << QByteArray("[A]\nj=1\n[A]\nk=2\n") << a << k << "";
        // A semicolon makes a comment even when blanks come before it, so both k=1 and k=3 are
        // passed over.
        QTest::newRow("comment is no key") << QByteArray("[A]\n;k=1\n  ; k=3\nk=2\n") << a << k << "2";
        QTest::newRow("line without equals is no key") << QByteArray("[A]\nk\nk=2\n") << a << k << "2";
        // An empty name finds nothing, even where the file really has "[]" or a line that starts
        // with "=".
        QTest::newRow("empty section name asked") << QByteArray("[]\nk=1\n") << "" << k << "";
        QTest::newRow("empty key name asked") << QByteArray("[A]\n=1\n") << a << ""
                                              << "";
        QTest::newRow("CR LF") << QByteArray("[A]\r\nj=1\r\nk=v\r\n") << a << k << "v";
        // A CR alone ends a line too; without that the whole file would be one line and the key
        // would not be found.
        QTest::newRow("CR only") << QByteArray("[A]\rj=1\rk=v\r") << a << k << "v";
        QTest::newRow("mixed endings, no final one") << QByteArray("[A]\r\nj=1\rx=2\nk=v") << a << k << "v";
        // The byte order mark has to be taken off before parsing, or the first line would not
        // start with "[" and its section would be missed.
        QTest::newRow("UTF-8 with BOM") << (kBom + "[A]\nk=v\n") << a << k << "v";
        QTest::newRow("UTF-8 Japanese") << QByteArray("[接続]\nユーザー = 山田\n") << "接続"
                                        << "ユーザー"
                                        << "山田";
        // Ignoring case stops at ASCII: the full-width capitals do not match their small forms,
        // while the next row finds them spelled exactly.
        QTest::newRow("full-width letters compare exactly") << QByteArray("[A]\nＡＢ=1\n") << a << "ａｂ"
                                                            << "";
        QTest::newRow("full-width letters found") << QByteArray("[A]\nＡＢ=1\n") << a << "ＡＢ"
                                                  << "1";
        // These bytes are not valid UTF-8, so the file is read as CP932, while the names asked for
        // and the result are ordinary Unicode strings.
        QTest::newRow("CP932 Japanese")
            << ("[" + kSetsuzokuCp932 + "]\r\n" + kUserCp932 + "=" + kYamadaCp932 + "\r\n") << "接続"
            << "ユーザー"
            << "山田";
        // A search for the byte 0x5D would end the section name after 0x83, in the middle of its
        // first character, and the section would not be found.
        QTest::newRow("CP932 section with 0x5D inside a character")
            << ("[" + kZoneCp932 + "]\r\nk=" + kSoCp932 + "\r\n") << "ゾーン" << k << "ソ";

        // Cut at 1023 bytes of the file, never inside a character.
        const QByteArray a1100(1100, 'a');
        QTest::newRow("cut at 1023 bytes")
            << ("[A]\nk=" + a1100 + "\n") << a << k << QString(1023, QLatin1Char('a'));
        QTest::newRow("1023 bytes kept whole")
            << ("[A]\nk=" + QByteArray(1023, 'a') + "\n") << a << k << QString(1023, QLatin1Char('a'));
        // The raw value is 1025 bytes with its quotes. Cutting first would keep the opening quote
        // and 1022 letters and lose the closing quote, so nothing could be unquoted.
        QTest::newRow("quotes go before the cut")
            << ("[A]\nk=\"" + QByteArray(1023, 'b') + "\"\n") << a << k << QString(1023, QLatin1Char('b'));
        // 1022 letters and a three-byte character make 1025 bytes, so the character is dropped
        // whole and 1022 letters remain.
        QTest::newRow("UTF-8 character across the limit")
            << ("[A]\nk=" + QByteArray(1022, 'a') + "あい\n") << a << k << QString(1022, QLatin1Char('a'));
        // 1020 + 3 is exactly 1023, so the first character still fits and the second is dropped.
        QTest::newRow("UTF-8 character ending at the limit")
            << ("[A]\nk=" + QByteArray(1020, 'a') + "あい\n") << a << k
            << QString(1020, QLatin1Char('a')) + QStringLiteral("あ");
        // In CP932 the character takes two bytes: 1022 + 2 = 1024 is one too many, whereas 1021 +
        // 2 = 1023 in the next row fits.
        QTest::newRow("CP932 character across the limit")
            << ("[A]\r\nk=" + QByteArray(1022, 'a') + kACp932 + kACp932 + "\r\n") << a << k
            << QString(1022, QLatin1Char('a'));
        QTest::newRow("CP932 character ending at the limit")
            << ("[A]\r\nk=" + QByteArray(1021, 'a') + kACp932 + kACp932 + "\r\n") << a << k
            << QString(1021, QLatin1Char('a')) + QStringLiteral("あ");
        // 511 characters of two bytes take 1022 bytes; a 512th would reach 1024, so 511 of the 600
        // are returned.
        QTest::newRow("CP932 limit counts bytes, not characters")
            << ("[A]\r\nk=" + kACp932.repeated(600) + "\r\n") << a << k << QStringLiteral("あ").repeated(511);
    }
    void getIniValue()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString ini = path(QStringLiteral("get.ini"));
        writeFile(ini, file);
        QCOMPARE(iniValue(ini, section, key), expected);
        // Reading must leave the file byte for byte as it was.
        QCOMPARE(readAll(ini), file);
    }

    // A missing file, a missing folder, an empty path and a folder given as the file all yield an
    // empty string, without an exception and without anything being created.
    void getIniValueNeverCreatesTheFile()
    {
        const QString ini = path(QStringLiteral("missing.ini"));
        QCOMPARE(iniValue(ini, QStringLiteral("A"), QStringLiteral("k")), QString());
        QVERIFY(!QFileInfo::exists(ini));
        QCOMPARE(
            iniValue(path(QStringLiteral("no/such/dir.ini")), QStringLiteral("A"), QStringLiteral("k")),
            QString());
        QCOMPARE(iniValue(QString(), QStringLiteral("A"), QStringLiteral("k")), QString());
        QCOMPARE(iniValue(m_dir.path(), QStringLiteral("A"), QStringLiteral("k")), QString());
    }

    // Each row: the file before, one putIniValue, the exact bytes after.
    void writingAValue_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        const QString c = QStringLiteral("CONNECT");
        const QString dsn = QStringLiteral("DSN");
        // The new line goes directly after UID=u, not at the very end of the section, so the blank
        // line and the comment above [OTHER] stay with [OTHER].
        QTest::newRow("new key after the section's last key")
            << QByteArray("; settings\r\n[CONNECT]\r\nUID=u\r\n\r\n; next\r\n[OTHER]\r\nx=1\r\n") << c << dsn
            << "db"
            << QByteArray("; settings\r\n[CONNECT]\r\nUID=u\r\nDSN=db\r\n\r\n; next\r\n[OTHER]\r\nx=1\r\n");
        // The old line is removed and a new one written after uid=u. The header keeps its own
        // spelling, [connect], but the key takes the spelling of the call and loses the blanks
        // around "=".
        QTest::newRow("existing key moves to the end of its section")
            << QByteArray("[connect]\ndsn = old\nuid=u\n[B]\nk=1\n") << c << dsn << "new"
            << QByteArray("[connect]\nuid=u\nDSN=new\n[B]\nk=1\n");
        QTest::newRow("every copy of the key goes")
            << QByteArray("[CONNECT]\nDSN=1\nDSN=2\n") << c << dsn << "3" << QByteArray("[CONNECT]\nDSN=3\n");
        QTest::newRow("same key in other sections stays") << QByteArray(
            "[A]\nDSN=1\n[CONNECT]\n") << c << dsn << "3" << QByteArray("[A]\nDSN=1\n[CONNECT]\nDSN=3\n");
        // With no key line to follow, the new one goes right below the header, ahead of the
        // comment.
        QTest::newRow("section without keys") << QByteArray("[CONNECT]\n; none yet\n") << c << dsn << "x"
                                              << QByteArray("[CONNECT]\nDSN=x\n; none yet\n");
        // The last line has no ending, so one is added before the new header; otherwise the result
        // would read "k=1[CONNECT]". The CR LF is taken from the file's first line.
        QTest::newRow("missing section at the end, file's own line ending") << QByteArray(
            "[A]\r\nk=1") << c << dsn << "x" << QByteArray("[A]\r\nk=1\r\n[CONNECT]\r\nDSN=x\r\n");
        // With no line ending in the file to follow, LF is used.
        QTest::newRow("empty file") << QByteArray() << c << dsn << "x" << QByteArray("[CONNECT]\nDSN=x\n");
        // Writing an empty value is not the same as removing the key: the line "DSN=" stays in the
        // file.
        QTest::newRow("empty value still writes the key")
            << QByteArray("[CONNECT]\nDSN=old\n") << c << dsn << "" << QByteArray("[CONNECT]\nDSN=\n");
        // CR and LF are dropped from the value. Kept, they would let "[X]" stand on its own line
        // and open a new section.
        QTest::newRow("line break in the value stays on one line")
            << QByteArray("[CONNECT]\n") << c << dsn << "a\r\n[X]\nb" << QByteArray("[CONNECT]\nDSN=a[X]b\n");
        QTest::newRow("BOM kept") << (kBom + "[CONNECT]\nDSN=1\n") << c << dsn << "接続"
                                  << (kBom + "[CONNECT]\nDSN=接続\n");
        // The new value is written in the file's own encoding, and the other lines keep their
        // bytes, including the "]" and backslash codes inside characters.
        QTest::newRow("CP932 stays CP932") << ("; " + kSetsuzokuCp932 + "\r\n[CONNECT]\r\nDSN=1\r\n["
            + kZoneCp932 + "]\r\nk=" + kSoCp932 + "\r\n")
                                           << c << dsn << "山田"
                                           << ("; " + kSetsuzokuCp932 + "\r\n[CONNECT]\r\nDSN=" + kYamadaCp932
                                                  + "\r\n[" + kZoneCp932 + "]\r\nk=" + kSoCp932 + "\r\n");
        // These bytes cannot be decoded, so rewriting the file from decoded text would turn them
        // into replacement characters. Lines that are not changed have to keep their original
        // bytes.
        QTest::newRow("CP932 file keeps bytes that form no character")
            << QByteArray("; \x80\xff\r\n[CONNECT]\r\nDSN=1\r\n\xa0\xfd\r\n") << c << dsn << "2"
            << QByteArray("; \x80\xff\r\n[CONNECT]\r\nDSN=2\r\n\xa0\xfd\r\n");
        // The first character of the value has no CP932 form. The whole file is then converted,
        // old lines included, since one file cannot be read in two encodings; no byte order mark
        // is added.
        QTest::newRow("text CP932 cannot hold turns the file into UTF-8")
            << ("; " + kSetsuzokuCp932 + "\r\n[CONNECT]\r\nUID=" + kYamadaCp932 + "\r\n") << c << dsn
            << "𠮷野家" << QByteArray("; 接続\r\n[CONNECT]\r\nUID=山田\r\nDSN=𠮷野家\r\n");
    }
    void writingAValue()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("put.ini"));
        writeFile(ini, before);
        putIniValue(ini, section, key, value);
        QCOMPARE(readAll(ini), after);
        // The folder was made for this row alone, so any other name in the list would be a
        // temporary file left by the write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("put.ini") });
    }

    void putIniValueCreatesFileAndSection()
    {
        const QString ini = path(QStringLiteral("CONNECT.INI"));
        // The first call must find no file, as it is the one that has to create both the file and
        // the section.
        QFile::remove(ini);
        putIniValue(ini, QStringLiteral("CONNECT"), QStringLiteral("DSN"), QStringLiteral("売上"));
        // A new file is UTF-8 without a byte order mark and has LF endings.
        QCOMPARE(readAll(ini), QByteArray("[CONNECT]\nDSN=売上\n"));
        putIniValue(ini, QStringLiteral("CONNECT"), QStringLiteral("DSN"), QStringLiteral("在庫"));
        QCOMPARE(readAll(ini), QByteArray("[CONNECT]\nDSN=在庫\n"));
        QCOMPARE(iniValue(ini, QStringLiteral("connect"), QStringLiteral("dsn")), QStringLiteral("在庫"));
        QFile::remove(ini);
    }

    void putIniValueKeepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        // Under the common umask of 022 a newly made file could not get the group's write bit, so
        // this row holds only if the mode is set on the replacement explicitly.
        QTest::newRow("0664") << 0664;
    }
    void putIniValueKeepsPermissions()
    {
        QFETCH(int, mode);
        const QString ini = path(QStringLiteral("mode.ini"));
        writeFile(ini, "[CONNECT]\nDSN=1\n");
        QVERIFY(::chmod(QFile::encodeName(ini).constData(), mode_t(mode)) == 0);
        // Taken before the write. The old file still exists while its replacement is being made,
        // so the two cannot share an inode number.
        const ino_t inode = inodeOf(ini);
        putIniValue(ini, QStringLiteral("CONNECT"), QStringLiteral("DSN"), QStringLiteral("2"));
        QCOMPARE(readAll(ini), QByteArray("[CONNECT]\nDSN=2\n"));
        QVERIFY(inodeOf(ini) != inode); // replaced, not written in place
        struct stat info
        {
        };
        QVERIFY(::stat(QFile::encodeName(ini).constData(), &info) == 0);
        // The mask leaves out the file type bits of st_mode but keeps the set-id and sticky bits
        // along with the permissions.
        QCOMPARE(int(info.st_mode & 07777), mode);
        QFile::remove(ini);
    }

    // A settings file that is a link is read through it, never written
    // through it: the link and the file it points to stay as they were.
    void putIniValueNeverWritesThroughASymbolicLink()
    {
        const QString target = path(QStringLiteral("real.ini"));
        const QString link = path(QStringLiteral("link.ini"));
        writeFile(target, "[CONNECT]\nDSN=1\n");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(iniValue(link, QStringLiteral("CONNECT"), QStringLiteral("DSN")), QStringLiteral("1"));
        QVERIFY_THROWS_EXCEPTION(Error,
            putIniValue(link, QStringLiteral("CONNECT"), QStringLiteral("DSN"), QStringLiteral("2")));
        QVERIFY_THROWS_EXCEPTION(Error, removeIniKey(link, QStringLiteral("CONNECT"), QStringLiteral("DSN")));
        // Renaming a new file over the link would spare the target but turn the link into a
        // regular file, so both the link and the target's bytes are checked.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(target), QByteArray("[CONNECT]\nDSN=1\n"));
        QFile::remove(link);
        QFile::remove(target);
    }

    // A write that cannot be made is told (kind File, the file as its place)
    // and leaves the old file whole and no stray file behind.
    void failedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder is a file") << "file as folder";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("path is a pipe") << "pipe";
        QTest::newRow("empty path") << "empty";
        QTest::newRow("read-only folder") << "read-only folder";
        // The super-user can read the file whatever its mode, so as root the expected error would
        // not come.
        if (permissionsBind()) {
            QTest::newRow("unreadable file") << "unreadable";
        }
    }
    void failedWriteLeavesNothing()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("x.ini"));
        // ini is the path that is set up and inspected afterwards; target is the path handed to
        // the functions. They differ where the path runs through a file and where it is empty.
        QString target = ini;
        const QByteArray before("[CONNECT]\nDSN=1\n");
        // Held by pointer, so that only one kind of row creates it and reset() can end it before
        // the final checks.
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (kind == QLatin1String("file as folder")) {
            writeFile(ini, before);
            target = ini + QStringLiteral("/CONNECT.INI");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(ini));
        } else if (kind == QLatin1String("pipe")) {
            // Nobody writes to this pipe, so a plain open for reading would block for ever; the
            // functions have to refuse it without waiting.
            QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
        } else if (kind == QLatin1String("empty")) {
            target.clear();
        } else if (kind == QLatin1String("read-only folder")) {
            writeFile(ini, before);
            readOnly = std::make_unique<ReadOnlyFolder>(dir.path());
            if (!readOnly->isReadOnly()) {
                QSKIP(qPrintable(readOnly->why()));
            }
        } else {
            writeFile(ini, before);
            // The owner may write but not read. The old lines cannot be carried over, so the write
            // must be refused and not replace them.
            QVERIFY(QFile::setPermissions(ini, QFile::WriteOwner));
        }

        // Runs one write and demands an Error of kind File that names the exact path passed in and
        // the key DSN. QFAIL and QCOMPARE return from this lambda only: a failure is recorded, and
        // the slot goes on.
        const auto expectFileError = [&](const std::function<void()>& write) {
            try {
                write();
                QFAIL("the write was not refused");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), ErrorKind::File);
                QCOMPARE(e.place().file, target);
                QCOMPARE(e.place().key, QStringLiteral("DSN"));
                QVERIFY(!e.description().isEmpty());
            }
        };
        expectFileError(
            [&] { putIniValue(target, QStringLiteral("CONNECT"), QStringLiteral("DSN"), QStringLiteral("2")); });
        if (kind != QLatin1String("file as folder")) { // a missing file has no key to remove
            expectFileError([&] { removeIniKey(target, QStringLiteral("CONNECT"), QStringLiteral("DSN")); });
        }

        // The folder and then the file are made accessible again, because readAll below has to
        // read the old content. For the empty path there is no file, so the result of
        // setPermissions is not checked.
        readOnly.reset();
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        const QFileInfo info(ini);
        if (kind == QLatin1String("folder")) {
            QVERIFY(info.isDir());
        } else if (kind == QLatin1String("pipe")) {
            QVERIFY(!info.isFile() && !info.isDir() && info.exists());
        } else if (kind != QLatin1String("empty")) {
            QCOMPARE(readAll(ini), before);
        }
        // QDir::System is needed for the pipe to be listed at all. One entry, the one set up
        // above, is expected, or none for the empty path; anything more is a stray file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
            kind == QLatin1String("empty") ? 0 : 1);
    }

    void removingAKey()
    {
        const QString ini = path(QStringLiteral("remove.ini"));
        writeFile(ini, "; keep\r\n[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n");
        // The names are given in the other case on purpose. Only k=1 in [A] goes; k=3 under [B]
        // stays.
        removeIniKey(ini, QStringLiteral("a"), QStringLiteral("K"));
        QCOMPARE(readAll(ini), QByteArray("; keep\r\n[A]\r\nj=2\r\n[B]\r\nk=3\r\n"));

        // Nothing to remove: the file is not even rewritten.
        const ino_t inode = inodeOf(ini);
        removeIniKey(ini, QStringLiteral("A"), QStringLiteral("k"));
        removeIniKey(ini, QStringLiteral("C"), QStringLiteral("k"));
        // A rewrite would replace the file and change its inode. The first call lacks the key, the
        // second the whole section.
        QCOMPARE(inodeOf(ini), inode);

        // Removing from a missing file is not an error and does not create it.
        const QString missing = path(QStringLiteral("remove-missing.ini"));
        removeIniKey(missing, QStringLiteral("A"), QStringLiteral("k"));
        QVERIFY(!QFileInfo::exists(missing));
        QFile::remove(ini);
    }

    // "<empty>" and "</>" are markers for paths that cannot be written relative to the temporary
    // folder; findingFiles turns them into an empty path and "/".
    void findingFiles_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "f.ini" << true;
        QTest::newRow("trailing slash dropped") << "f.ini/" << true;
        // After one slash is dropped "f.ini/" remains, and the system does not resolve that, since
        // f.ini is no folder.
        QTest::newRow("only one slash dropped") << "f.ini//" << false;
        QTest::newRow("empty file") << "empty.ini" << true;
        QTest::newRow("missing") << "none.ini" << false;
        QTest::newRow("folder") << "sub" << false;
        QTest::newRow("folder with slash") << "sub/" << false;
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("empty path") << "<empty>" << false;
        QTest::newRow("root") << "</>" << false;
        if (permissionsBind()) {
            // A file counts as existing only if it can be read, so write permission alone gives
            // false.
            QTest::newRow("unreadable") << "locked.ini" << false;
        }
    }
    void findingFiles()
    {
        QFETCH(QString, relative);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("f.ini")), "[A]\n");
        writeFile(dir.filePath(QStringLiteral("empty.ini")), "");
        writeFile(dir.filePath(QStringLiteral("locked.ini")), "[A]\n");
        QFile::setPermissions(dir.filePath(QStringLiteral("locked.ini")), QFile::WriteOwner);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
        // The path is joined as plain text, so the trailing slashes of a row reach fileExists
        // unchanged.
        const QString p = relative == QLatin1String("<empty>") ? QString()
            : relative == QLatin1String("</>")                 ? QStringLiteral("/")
                                                               : dir.path() + QLatin1Char('/') + relative;
        QCOMPARE(fileExists(p), exists);
    }

    // Files no editor would make: the helpers still answer at once.
    void bigAndBrokenFiles()
    {
        const QString big = path(QStringLiteral("big.ini"));
        QByteArray bytes("[A]\r\n");
        const QByteArray line("key_with_a_long_name_0000=some value that fills the file\r\n");
        // The line has 58 bytes, so it is repeated 180788 times. The section asked for comes after
        // all of them, which makes the search pass through the whole 10 MB.
        bytes += line.repeated(10 * 1024 * 1024 / line.size());
        bytes += "[B]\r\nlast = found\r\n";
        writeFile(big, bytes);
        QCOMPARE(iniValue(big, QStringLiteral("b"), QStringLiteral("LAST")), QStringLiteral("found"));
        putIniValue(big, QStringLiteral("B"), QStringLiteral("new"), QStringLiteral("1"));
        // [B] is the last section and "last" its last key, so the new line lands at the very end
        // and every earlier byte must be unchanged.
        QCOMPARE(readAll(big), bytes + "new=1\r\n");
        QFile::remove(big);

        const QString garbage = path(QStringLiteral("garbage.ini"));
        QByteArray noise(1024 * 1024, '\0');
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator random(20240229);
        for (char& b : noise) {
            b = char(random.bounded(256));
        }
        writeFile(garbage, noise);
        QCOMPARE(iniValue(garbage, QStringLiteral("joken test"), QStringLiteral("k")), QString());
        putIniValue(garbage, QStringLiteral("joken test"), QStringLiteral("k"), QStringLiteral("v"));
        // Only the start is compared, because a line ending may be needed between the noise and
        // the new section.
        QVERIFY(readAll(garbage).startsWith(noise));
        QCOMPARE(
            iniValue(garbage, QStringLiteral("joken test"), QStringLiteral("k")), QStringLiteral("v"));
        QFile::remove(garbage);
    }
};

// Starts a QCoreApplication without a GUI, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
