/*
 * Saves and loads CONNECT.INI files in a temporary directory, together with the password that is
 * kept outside them. saveConnectSettings writes DSN and UID to the file and leaves the password to
 * the credential store, under the file's path; loadConnectSettings brings the three together
 * again. Each case takes a new folder from freshIni, so neither files nor kept passwords carry
 * over from one case to the next.
 */
#include "core/connection/ConnectSettings.h"
#include "platform/Error.h"
#include "platform/credentials/Credentials.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace joken;
using test::anyFileContains;
using test::filesContaining;
using test::readAll;
using test::writeFile;

// CONNECT.INI and the password rule, without any window (as the batch
// front end uses them).
class TestConnectSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up for each case and data row; the link test also uses it to name its outside file.
    int m_next = 0;

    // A fresh report folder's CONNECT.INI path for each case.
    QString freshIni()
    {
        const QString folder = m_dir.filePath(QString::number(++m_next));
        // Creates the folder but not the file, so a case that writes nothing starts without a
        // CONNECT.INI.
        QDir().mkpath(folder);
        return connectIniPathIn(folder);
    }

private Q_SLOTS:
    void passwordRule_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "<none>" = no file
        QTest::addColumn<QString>("kept"); // "" = nothing kept
        QTest::addColumn<QString>("expected");
        QTest::newRow("PWD key wins") << QByteArray("[CONNECT]\nPWD=from-file\n") << "kept"
                                      << "from-file";
        // Section and key are found in lower case too, and the blanks round the value are cut.
        QTest::newRow("PWD key, nothing kept") << QByteArray("[connect]\npwd = from-file \n") << ""
                                               << "from-file";
        // An empty value counts as no key at all, so the kept password is used.
        QTest::newRow("empty PWD key: the kept one") << QByteArray("[CONNECT]\nPWD=\n") << "kept"
                                                     << "kept";
        QTest::newRow("no PWD key: the kept one") << QByteArray("[CONNECT]\nDSN=A\n") << "kept"
                                                  << "kept";
        QTest::newRow("nothing anywhere") << QByteArray("[CONNECT]\nDSN=A\n") << ""
                                          << "";
        QTest::newRow("PWD in another section") << QByteArray("[OTHER]\nPWD=no\n") << ""
                                                << "";
        // Without a file the kept password is not handed out, even though one is stored for this
        // path.
        QTest::newRow("no file") << QByteArray("<none>") << "kept"
                                 << "";
    }
    void passwordRule()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, kept);
        QFETCH(QString, expected);
        const QString path = freshIni();
        if (ini != "<none>") {
            writeFile(path, ini);
        }
        // Nothing is stored for an empty value, so these rows test a path the store has no entry
        // for.
        if (!kept.isEmpty()) {
            credentials::storePassword(path, kept);
        }
        // Both ways of reading have to follow the same rule.
        QCOMPARE(readSavedPassword(path), expected);
        QCOMPARE(loadConnectSettings(path).pwd, expected);
    }

    void loadReadsTheSavedSource()
    {
        const QString path = freshIni();
        // Covers CRLF line ends, blanks round the equals sign and a quoted value; none of them may
        // end up in the result.
        writeFile(path, QByteArray("[CONNECT]\r\nDSN = 販売 \r\nUID=\"report\"\r\n"));
        const ConnectSettings s = loadConnectSettings(path);
        QCOMPARE(s.dsn, QStringLiteral("販売"));
        QCOMPARE(s.uid, QStringLiteral("report"));
    }

    void saveCreatesTheFile()
    {
        const QString path = freshIni();
        saveConnectSettings(
            path, { QStringLiteral("SALES"), QStringLiteral("report"), QStringLiteral("Tide-Table-5") });
        const QByteArray file = readAll(path);
        QVERIFY2(file.contains("[CONNECT]") && file.contains("DSN=SALES") && file.contains("UID=report"),
            file.constData());
        // The password must not be in the file under any key; that it comes back further down
        // shows that it was kept elsewhere.
        QVERIFY2(!file.contains("PWD") && !file.contains("Tide-Table-5"), file.constData());
        const ConnectSettings back = loadConnectSettings(path);
        QCOMPARE(back.dsn, QStringLiteral("SALES"));
        QCOMPARE(back.uid, QStringLiteral("report"));
        QCOMPARE(back.pwd, QStringLiteral("Tide-Table-5"));
    }

    // The clear PWD key goes; comments and other sections stay.
    void saveReplacesOnlyItsOwnKeys()
    {
        const QString path = freshIni();
        // TIMEOUT stands in the same section as the keys being replaced, so rewriting the whole of
        // [CONNECT] would lose it.
        writeFile(path,
            QByteArray("; written by hand\n[CONNECT]\nDSN=OLD\nPWD=Clear-Old-1\nUID=old\n"
                       "TIMEOUT=30\n[PRINT]\nTITLE=月報\n"));
        saveConnectSettings(
            path, { QStringLiteral("NEW"), QStringLiteral("  spaced "), QStringLiteral("New-Pw-2") });
        const QByteArray file = readAll(path);
        QVERIFY2(!file.contains("PWD") && !file.contains("Clear-Old-1"), file.constData());
        QVERIFY2(file.contains("DSN=NEW") && !file.contains("DSN=OLD"), file.constData());
        QVERIFY2(file.contains("UID=  spaced "), file.constData()); // as typed
        for (const char* kept : { "; written by hand", "TIMEOUT=30", "[PRINT]", "TITLE=月報" }) {
            QVERIFY2(file.contains(kept), kept);
        }
        QCOMPARE(readSavedPassword(path), QStringLiteral("New-Pw-2"));
        // The blanks are in the file but loading trims them, so "  spaced " comes back as
        // "spaced".
        QCOMPARE(loadConnectSettings(path).uid, QStringLiteral("spaced"));
        // Searches whole folders and not just the INI, so a clear copy left by the credential
        // store or in a leftover temporary file would show too.
        QVERIFY(!anyFileContains(m_dir.path(), "New-Pw-2"));
        QVERIFY(!anyFileContains(QDir::homePath(), "New-Pw-2"));
    }

    // A CONNECT.INI that is not a regular file of the folder is never
    // written through: a link's target stays as it was (a link to a shared
    // settings file is still read), a folder or a device is left alone, and
    // no password is kept for it.
    void onlyRegularFilesAreWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file elsewhere") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
    }
    void onlyRegularFilesAreWritten()
    {
        QFETCH(QString, kind);
        const QString path = freshIni();
        // m_next has not moved since freshIni, so this file sits beside the case's folder, not in
        // it.
        const QString elsewhere = m_dir.filePath(QStringLiteral("profile-%1").arg(m_next));
        // Has a [CONNECT] section so that reading through the link finds a DSN, and other lines
        // that a write through the link would disturb.
        const QByteArray original("# a shell profile\nexport PATH=$PATH:$HOME/bin\n[CONNECT]\nDSN=SHARED\n");
        if (kind == QLatin1String("link")) {
            writeFile(elsewhere, original);
            // The target comes first and the link's own name second.
            QVERIFY(QFile::link(elsewhere, path));
            QCOMPARE(loadConnectNames(path).dsn, QStringLiteral("SHARED")); // reading follows it
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            // Opening a pipe for writing normally blocks until a reader appears, so a save that
            // opened the path before checking its kind could hang on this row.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }
        try {
            saveConnectSettings(
                path, { QStringLiteral("NEW"), QStringLiteral("u"), QStringLiteral("Pw-Link-3") });
            QFAIL("the settings were saved");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), ErrorKind::File);
            // The Error names the path the caller gave, not the target of a link.
            QCOMPARE(e.place().file, path);
            QVERIFY2(e.description().contains(path), qPrintable(e.description()));
        }
        if (kind == QLatin1String("link")) {
            QCOMPARE(readAll(elsewhere), original);
            // A save that swapped the link for a new file would leave the target intact and pass
            // the line above, but it fails here.
            QVERIFY(QFileInfo(path).isSymLink());
        } else if (kind == QLatin1String("dangling")) {
            // Asks about the target, since writing through a dangling link would create it.
            QVERIFY(!QFile::exists(elsewhere));
        }
        // Fails if the password is stored before the file has been accepted: a refused save must
        // leave no password behind.
        QVERIFY(!credentials::loadPassword(path).has_value());
        QVERIFY(!anyFileContains(m_dir.path(), "Pw-Link-3"));
    }

    void eachFileKeepsItsOwnPassword()
    {
        const QString a = freshIni();
        const QString b = freshIni();
        saveConnectSettings(a, { QStringLiteral("A"), QStringLiteral("u"), QStringLiteral("pw-a") });
        // Same user, different folder: the second save must not overwrite the first password, so
        // the store has to tell entries apart by path and not by user name.
        saveConnectSettings(b, { QStringLiteral("B"), QStringLiteral("u"), QStringLiteral("pw-b") });
        QCOMPARE(readSavedPassword(a), QStringLiteral("pw-a"));
        QCOMPARE(readSavedPassword(b), QStringLiteral("pw-b"));
    }
};

QTEST_GUILESS_MAIN(TestConnectSettings)
#include "test_connect_settings.moc"
