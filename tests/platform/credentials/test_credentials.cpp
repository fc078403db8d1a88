/*
 * Checks that a password kept for a settings file comes back unchanged, and that it lies in the
 * desktop keyring or in a sealed file according to the kind of session. The first slot reads the
 * session name and makes one folder per letter; tests that go through the user's own stores each
 * save under different letters, so they do not overwrite each other. Tests of the sealed store
 * alone build it in a temporary folder of their own. Qt Test runs the slots in the order they are
 * declared, and the last one searches for what the earlier ones saved, so it has to stay last.
 */
#include "platform/Error.h"
#include "platform/credentials/Credentials.h"
#include "platform/credentials/SealedStore.h"
#include "platform/credentials/SecretService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace joken::credentials;

// Runs in each kind of session that with-session.sh makes (JOKEN_TEST_SESSION):
// with a real GNOME Keyring the password must go there; with no bus, a dead
// bus, or a bus without a Secret Service it must be sealed in a file instead.
class TestCredentials : public QObject
{
    Q_OBJECT

    bool keyring() const { return m_session == QLatin1String("keyring"); }

    // Only builds a path: the tests use it as the name a password is kept under and do not write a
    // CONNECT.INI there.
    QString settingsFile(const QString& name) const
    {
        return m_dir.filePath(name + QStringLiteral("/CONNECT.INI"));
    }

    // The permission bits of the path itself: lstat does not follow a symbolic link, and the mask
    // drops the file type, so a regular file's 0100600 gives 0600. A path that cannot be examined
    // gives -1, which equals no real mode and so fails the comparison.
    static int mode(const QString& path)
    {
        struct stat st
        {
        };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
            return -1;
        }
        return static_cast<int>(st.st_mode & 0777);
    }

    // What the desktop's own tool finds in the keyring for that settings file.
    static QString keyringLookup(const QString& key)
    {
        // Asks from a separate process, so the answer does not depend on the code under test. The
        // two attributes, product and path, must match those the item was stored with. The output
        // is compared untrimmed, so a password with blanks must come back exactly.
        QProcess p;
        p.start(QStringLiteral("secret-tool"),
            { QStringLiteral("lookup"), QStringLiteral("product"), QStringLiteral("joken"),
                QStringLiteral("path"), key });
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Every file below the folder that holds the bytes.
    static QStringList filesContaining(const QString& folder, const QByteArray& bytes)
    {
        QStringList hits;
        // Hidden is needed to enter dot folders such as .config and .local; without it the search
        // would pass over them and find nothing there.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) {
                hits << f.fileName();
            }
        }
        return hits;
    }

    // Empty until initTestCase has run; only the value "keyring" changes what the tests expect.
    QString m_session;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        m_session = qEnvironmentVariable("JOKEN_TEST_SESSION");
        // A skip in initTestCase skips the whole run, so without a session of its own no test
        // reaches the user's real keyring or files.
        if (m_session.isEmpty()) {
            QSKIP("run through with-session.sh, which gives the test its own home and session");
        }
        QVERIFY(m_dir.isValid());
        // Folder e at least must exist: a later test links to it and makes it the current
        // directory.
        for (const char* name : { "a", "b", "c", "d", "e", "f" }) {
            QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(name)));
        }
    }

    void secretServiceAnswersOnlyWhereThereIsOne() { QCOMPARE(secret_service::available(), keyring()); }

    // Every row is saved under the same settings file, so each save also has to replace the
    // password of the row before. The third row holds characters with a meaning in connection
    // strings and in percent encoding. The empty row must come back as a kept, empty password, not
    // as none at all.
    void keepsAndGivesBack_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("tiger42");
        QTest::newRow("japanese") << QStringLiteral("秘密のパスワード");
        QTest::newRow("connection-string syntax") << QStringLiteral("a;PWD=b}c+d%20e");
        QTest::newRow("inner blanks") << QStringLiteral("two words");
        QTest::newRow("empty") << QString();
    }
    void keepsAndGivesBack()
    {
        QFETCH(QString, password);
        const QString file = settingsFile(QStringLiteral("a"));
        const KeptPassword kept = storePassword(file, password);
        QCOMPARE(kept.inKeyring(), keyring());
        // Having no keyring does not count as a failure: this must hold in every session, also
        // where inKeyring() is false.
        QVERIFY(!kept.keyringFailed());
        const auto back = loadPassword(file);
        QVERIFY(back.has_value());
        QCOMPARE(*back, password);

        // The password must lie in one place only: with a keyring no sealed file may exist beside
        // it, and without one the sealed file must be there.
        const QString key = settingsFileKey(file);
        const QString sealedFile = SealedStore::forCurrentUser().sealedFilePath(key);
        if (keyring()) {
            QCOMPARE(keyringLookup(key), password);
            QVERIFY(!QFileInfo::exists(sealedFile));
        } else {
            QVERIFY(QFileInfo::exists(sealedFile));
        }
    }

    // Key file and sealed file must be 0600 and the folders that hold them 0700, exactly. The key
    // belongs under the configuration folder and the sealed passwords under the data folder, so
    // the two are kept apart.
    void sealedFilesAreTheUsersAlone()
    {
        if (keyring()) {
            QSKIP("the keyring holds the password here");
        }
        const QString file = settingsFile(QStringLiteral("b"));
        storePassword(file, QStringLiteral("only-mine"));
        const SealedStore store = SealedStore::forCurrentUser();
        const QString sealedFile = store.sealedFilePath(settingsFileKey(file));
        QCOMPARE(mode(store.keyFilePath()), 0600);
        QCOMPARE(mode(QFileInfo(store.keyFilePath()).path()), 0700);
        QCOMPARE(mode(sealedFile), 0600);
        QCOMPARE(mode(QFileInfo(sealedFile).path()), 0700);
        QVERIFY(store.keyFilePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QVERIFY(sealedFile.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }

    // A second save for d replaces its first and leaves c alone; a settings file that was never
    // saved gives no value rather than an empty password.
    void onePasswordPerSettingsFile()
    {
        const QString c = settingsFile(QStringLiteral("c"));
        const QString d = settingsFile(QStringLiteral("d"));
        storePassword(c, QStringLiteral("for-c"));
        storePassword(d, QStringLiteral("for-d"));
        storePassword(d, QStringLiteral("for-d, changed"));
        QCOMPARE(loadPassword(c).value_or(QStringLiteral("<none>")), QStringLiteral("for-c"));
        QCOMPARE(loadPassword(d).value_or(QStringLiteral("<none>")), QStringLiteral("for-d, changed"));
        QVERIFY(!loadPassword(settingsFile(QStringLiteral("never-saved"))).has_value());
    }

    // One file reached by two paths must share one password: saved through e, read through the
    // link e-link. The key therefore has to resolve links in the folder part, and a bare file name
    // against the current directory.
    void keyedByTheFilesAbsolutePath()
    {
        const QString real = settingsFile(QStringLiteral("e"));
        const QString linkedFolder = m_dir.filePath(QStringLiteral("e-link"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("e")), linkedFolder));
        storePassword(real, QStringLiteral("same file"));
        QCOMPARE(loadPassword(linkedFolder + QStringLiteral("/CONNECT.INI")).value_or(QString()),
            QStringLiteral("same file"));

        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.filePath(QStringLiteral("e")));
        const QString relativeKey = settingsFileKey(QStringLiteral("CONNECT.INI"));
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the later tests running in folder e.
        QDir::setCurrent(oldCwd);
        QCOMPARE(relativeKey, settingsFileKey(real));
        QVERIFY(QDir::isAbsolutePath(relativeKey));
    }

    // With a keyring: a copy sealed while it did not answer is dropped at
    // the next save, and the keyring's copy comes first when reading.
    void keyringComesFirst()
    {
        if (!keyring()) {
            QSKIP("needs the keyring");
        }
        const QString file = settingsFile(QStringLiteral("f"));
        const QString key = settingsFileKey(file);
        const SealedStore sealed = SealedStore::forCurrentUser();
        // Writing to the sealed store directly goes past the keyring, which leaves the file a save
        // would make while the keyring did not answer.
        sealed.store(key, QStringLiteral("stale"));
        storePassword(file, QStringLiteral("fresh"));
        QVERIFY(!QFileInfo::exists(sealed.sealedFilePath(key)));

        sealed.store(key, QStringLiteral("sealed copy"));
        QCOMPARE(loadPassword(file).value_or(QString()), QStringLiteral("fresh"));
        // With the keyring's item gone, the same load must fall back to the sealed copy.
        QVERIFY(secret_service::clear(key));
        QCOMPARE(loadPassword(file).value_or(QString()), QStringLiteral("sealed copy"));
    }

    // Two stores share the data folder but have separate key folders, so both look at the same
    // sealed passwords. Loading must give no value, without an exception, first when the other
    // user has no key and then when they have one of their own.
    void anotherUsersKeyOpensNothing()
    {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        const SealedStore mine(root.filePath(QStringLiteral("me")), data);
        const SealedStore theirs(root.filePath(QStringLiteral("them")), data);
        const QString key = settingsFile(QStringLiteral("a"));
        mine.store(key, QStringLiteral("mine only"));
        QVERIFY(!theirs.load(key).has_value()); // they have no key at all
        // Saving something is what makes their key, so the next load tests a wrong key instead of
        // a missing one.
        theirs.store(settingsFile(QStringLiteral("b")), QStringLiteral("theirs"));
        QVERIFY(!theirs.load(key).has_value()); // their own key does not open it
        QCOMPARE(mine.load(key).value_or(QString()), QStringLiteral("mine only"));
    }

    void aSealedCopyOpensOnlyForItsOwnFile()
    {
        QTemporaryDir root;
        const SealedStore store(root.filePath(QStringLiteral("key")), root.filePath(QStringLiteral("data")));
        const QString a = settingsFile(QStringLiteral("a"));
        const QString b = settingsFile(QStringLiteral("b"));
        store.store(a, QStringLiteral("for a"));
        // The bytes sealed for a now stand where b's would be, with the right key at hand; they
        // must still not open. QFile::copy does not overwrite, so nothing may have been stored for
        // b before.
        QVERIFY(QFile::copy(store.sealedFilePath(a), store.sealedFilePath(b)));
        QVERIFY(!store.load(b).has_value());

        QFile f(store.sealedFilePath(a));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Flips the lowest bit of the last byte, for example 0x41 to 0x40. The length stays the
        // same, so writing from position 0 replaces the whole content, and this single bit must be
        // enough to refuse the file.
        bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 1);
        f.seek(0);
        f.write(bytes);
        f.close();
        QVERIFY(!store.load(a).has_value());
    }

    // A store that finds its key file damaged must throw and leave the file as it is. A new key
    // put in its place could not open anything sealed with the old one.
    void aDamagedKeyIsNeverReplaced()
    {
        QTemporaryDir root;
        const SealedStore store(root.filePath(QStringLiteral("key")), root.filePath(QStringLiteral("data")));
        const QString a = settingsFile(QStringLiteral("a"));
        store.store(a, QStringLiteral("before"));
        QFile key(store.keyFilePath());
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("short");
        key.close();
        QVERIFY_THROWS_EXCEPTION(joken::Error, store.store(a, QStringLiteral("after")));
        QFile again(store.keyFilePath());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("short"));
    }

    // Last: every file this run wrote, the keyring's included, is searched
    // for the passwords in clear.
    void noPasswordInClearAnywhere()
    {
        for (const QString& password : { QStringLiteral("tiger42"), QStringLiteral("秘密のパスワード"),
                 QStringLiteral("for-d, changed"), QStringLiteral("only-mine") }) {
            // Each password is searched for as UTF-8 and as the UTF-16 that QString holds in
            // memory. size() counts 16-bit units, hence the doubling: "tiger42" is 7 bytes in the
            // first form and 14 in the second.
            for (const QByteArray& bytes : { password.toUtf8(),
                     QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2) }) {
                QCOMPARE(filesContaining(QDir::homePath(), bytes), QStringList());
                QCOMPARE(filesContaining(m_dir.path(), bytes), QStringList());
            }
        }
    }
};

// Makes a QCoreApplication only, so the test runs in sessions without a display.
QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
