// joken-batch when the password cannot be kept where it should go: a
// read-only ~/.config with no keyring, a keyring that is locked or refuses.
// --new tells it and ends with 7; a report run with an older CONNECT.INI's
// clear PWD= moves it into protected keeping, or keeps it and warns. The
// real program, the real SQLite driver, a private bus (with-session.sh
// bare-bus) on which a fake keyring is started where a row needs one.

#include "platform/credentials/Credentials.h"
#include "support/OdbcSandbox.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestData.h"
#include "support/Require.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;

namespace {

// The keyring a row meets.
enum class Keyring { None, Locked, Refusing };

} // namespace

Q_DECLARE_METATYPE(Keyring)

class TestBatchSaving : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_odbc;
    QTemporaryDir m_tmp;
    QString m_template; // MAIN.INI and PRINT.SQL of a working report
    int m_next = 0;

    QString path(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // Starts the fake keyring on the session bus; returns once it owns its name.
    std::unique_ptr<QProcess> startKeyring(Keyring keyring)
    {
        auto fake = std::make_unique<QProcess>();
        fake->start(test::binaryPath(QStringLiteral("tests/platform/credentials/fake_secret_service")),
            { keyring == Keyring::Locked ? QStringLiteral("locked") : QStringLiteral("refusing") });
        QSignalSpy ready(fake.get(), &QProcess::readyReadStandardOutput);
        if (!fake->waitForStarted() || !ready.wait(30000) || !fake->readAllStandardOutput().contains("ready")) {
            return nullptr;
        }
        return fake;
    }

    // joken-batch in `home`, the password on standard input when given.
    int run(const QString& home, Keyring keyring, const QStringList& args, const QString& password,
        QString* err)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        if (keyring == Keyring::None) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + home + QStringLiteral("/no-such-bus"));
        }
        p.setProcessEnvironment(env);
        p.start(test::binaryPath(QStringLiteral("src/batch/joken-batch")), args);
        if (!password.isNull()) {
            p.write(password.toUtf8() + "\n");
        }
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The password the sealed store of `home` keeps for the file.
    static QString sealedPassword(const QString& home, const QString& ini)
    {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        const QString password = credentials::loadPassword(ini).value_or(QStringLiteral("<none>"));
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("XDG_DATA_HOME", data);
        return password;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("JOKEN_TEST_SESSION") != QLatin1String("bare-bus")) {
            QSKIP("run through with-session.sh bare-bus, which gives the test its own bus");
        }
        m_odbc = std::make_unique<test::OdbcSandbox>();
        const QString db = m_odbc->addSqliteDsn(QStringLiteral("Shop"));
        test::OdbcSandbox::sqlite(db,
            QStringLiteral("CREATE TABLE items (code TEXT, name TEXT, price INTEGER);"
                           "INSERT INTO items VALUES ('001', '緑茶', 120), ('002', '麦茶', 100);"));
        m_template = path(QStringLiteral("template"));
        QString err;
        QCOMPARE(run(path(QStringLiteral("template-home")), Keyring::None,
                     { QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("Shop"), m_template },
                     QString(), &err),
            0);
    }

    // Saving with the keyring and the sealed store as each row has them.
    void passwordKeptOrTold_data()
    {
        QTest::addColumn<QString>("command"); // "new": --new; "run": a report with PWD= in CONNECT.INI
        QTest::addColumn<Keyring>("keyring");
        QTest::addColumn<bool>("configWritable");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sealed"); // the sealed store holds the password afterwards
        QTest::addColumn<QStringList>("told"); // on standard error

        const QString notSaved = QStringLiteral("パスワードを保存できませんでした");
        const QString pwdKept = QStringLiteral("PWD= に暗号化されないまま残しています");
        const QString locked = QStringLiteral("キーリングがロックされていて");
        const QString refused = QStringLiteral("キーリングがパスワードの保存を拒否しました");
        const QString inSealed = QStringLiteral("暗号化して");
        const QString config = QStringLiteral(".config/joken");
        QTest::newRow("new, no keyring, read-only ~/.config")
            << "new" << Keyring::None << false << 7 << false
            << QStringList { notSaved, config, QStringLiteral("--password-stdin") };
        QTest::newRow("new, locked keyring") << "new" << Keyring::Locked << true << 0 << true
                                             << QStringList { locked, inSealed };
        QTest::newRow("new, locked keyring, read-only ~/.config")
            << "new" << Keyring::Locked << false << 7 << false
            << QStringList { locked, QStringLiteral("暗号化したファイルにも保存できませんでした"), config };
        QTest::newRow("run, no keyring") << "run" << Keyring::None << true << 0 << true << QStringList();
        QTest::newRow("run, no keyring, read-only ~/.config")
            << "run" << Keyring::None << false << 0 << false << QStringList { QStringLiteral("警告: "), pwdKept, config };
        QTest::newRow("run, refusing keyring") << "run" << Keyring::Refusing << true << 0 << true
                                               << QStringList { refused, inSealed };
        QTest::newRow("run, refusing keyring, read-only ~/.config")
            << "run" << Keyring::Refusing << false << 0 << false << QStringList { refused, pwdKept };
    }
    void passwordKeptOrTold()
    {
        QFETCH(QString, command);
        QFETCH(Keyring, keyring);
        QFETCH(bool, configWritable);
        QFETCH(int, status);
        QFETCH(bool, sealed);
        QFETCH(QStringList, told);
        const QString name = QString::number(++m_next);
        const QString home = path(QStringLiteral("home-") + name);
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        test::ReadOnlyFolder readOnly(configWritable ? QString() : home + QStringLiteral("/.config"));
        if (!readOnly.why().isEmpty()) {
            QSKIP(qPrintable(readOnly.why()));
        }
        std::unique_ptr<QProcess> fake;
        if (keyring != Keyring::None) {
            fake = startKeyring(keyring);
            QVERIFY(fake);
        }
        const QString password = QStringLiteral("Harbour-Lights-") + name;
        const QString folder = path(QStringLiteral("report-") + name);
        const QString ini = folder + QStringLiteral("/CONNECT.INI");
        QString err;
        if (command == QLatin1String("new")) {
            QCOMPARE(run(home, keyring,
                         { QStringLiteral("--new"), QStringLiteral("--dsn"), QStringLiteral("Shop"),
                             QStringLiteral("--password-stdin"), folder },
                         password, &err),
                status);
            QVERIFY2(QFile::exists(folder + QStringLiteral("/MAIN.INI")), qPrintable(err));
        } else {
            QVERIFY(QDir().mkpath(folder));
            for (const char* file : { "MAIN.INI", "PRINT.SQL" }) {
                QVERIFY(QFile::copy(m_template + QLatin1Char('/') + QLatin1String(file),
                    folder + QLatin1Char('/') + QLatin1String(file)));
            }
            test::writeFile(ini, "[CONNECT]\nDSN=Shop\nUID=\nPWD=" + password.toUtf8() + "\n");
            QCOMPARE(run(home, keyring,
                         { QStringLiteral("-q"), QStringLiteral("-o"), path(name + QStringLiteral(".xlsx")), folder },
                         QString(), &err),
                status);
            QVERIFY2(QFile::exists(path(name + QStringLiteral(".xlsx"))), qPrintable(err));
            // The clear copy goes exactly when the password is kept elsewhere.
            QCOMPARE(test::readAll(ini).contains("PWD=" + password.toUtf8()), !sealed);
        }
        if (fake) { // ends the keyring before the sealed store is read
            fake->kill();
            fake->waitForFinished();
        }
        readOnly.restore();
        for (const QString& text : told) {
            QVERIFY2(err.contains(text), qPrintable(QStringLiteral("「%1」がない:\n%2").arg(text, err)));
        }
        if (told.isEmpty()) {
            QCOMPARE(err, QString());
        }
        QCOMPARE(sealedPassword(home, ini), sealed ? password : QStringLiteral("<none>"));
        QVERIFY(!err.contains(password));
    }

    // A password the keyring holds but cannot give (locked): the failed
    // connection says so, beside the server's own words.
    void lockedKeyringIsNamedWhenTheConnectionFails()
    {
        JOKEN_REQUIRE_POSTGRES(); // a password is needed to connect
        QVERIFY(m_odbc->addPostgresDsn(QStringLiteral("Pg")));
        const QString home = path(QStringLiteral("home-locked"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        const QString folder = path(QStringLiteral("report-locked"));
        QVERIFY(QDir().mkpath(folder));
        test::writeFile(folder + QStringLiteral("/MAIN.INI"), test::readAll(m_template + QStringLiteral("/MAIN.INI")));
        test::writeFile(folder + QStringLiteral("/PRINT.SQL"), "SELECT 1 AS one");
        test::writeFile(folder + QStringLiteral("/CONNECT.INI"),
            "[CONNECT]\nDSN=Pg\nUID=" + test::OdbcSandbox::postgresUser().toUtf8() + "\n");
        const std::unique_ptr<QProcess> fake = startKeyring(Keyring::Locked);
        QVERIFY(fake);
        QString err;
        QCOMPARE(run(home, Keyring::Locked, { QStringLiteral("-q"), folder }, QString(), &err), 4);
        QVERIFY2(err.contains(QStringLiteral("キーリングがロックされているため")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestBatchSaving)
#include "test_batch_saving.moc"
