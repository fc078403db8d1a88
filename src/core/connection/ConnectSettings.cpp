/*
 * Loads and saves the connection settings of one report folder. The data source, user and timeout
 * live in CONNECT.INI; the password lives in the credentials store under that file's path, though
 * a non-empty PWD= key in the file goes first when reading. Both ways of saving put the password
 * into the store before they touch PWD=, so a failed store does not cost the copy in the file.
 * What fails on the way is gathered in a SavedSettings, whose warning() and messages() put it into
 * words for the user.
 */
#include "core/connection/ConnectSettings.h"

#include "core/settings/Profile.h"
#include "core/settings/RegularFile.h"
#include "platform/Error.h"
#include "platform/credentials/Credentials.h"

namespace joken {
namespace {
const QString kSection = QStringLiteral("CONNECT");
const QString kDsn = QStringLiteral("DSN");
const QString kUid = QStringLiteral("UID");
const QString kPwd = QStringLiteral("PWD");
const QString kTimeout = QStringLiteral("TIMEOUT");
} // namespace

QString connectIniPathIn(const QString& programDir)
{
    return programDir + QStringLiteral("/CONNECT.INI");
}

void fillSavedPassword(const QString& iniPath, ConnectSettings& settings)
{
    // Cleared before the early returns, so that settings used before do not keep a password, flag
    // or problem from another file.
    settings.pwd.clear();
    settings.passwordFromFile = false;
    settings.passwordProblem.clear();
    if (!fileExists(iniPath)) {
        return; // no settings file, no settings: a password kept for it is stale
    }
    const QString inFile = iniValue(iniPath, kSection, kPwd);
    // A PWD= that is there but empty counts as none, and the store is asked. A filled one ends the
    // search here without touching the keyring.
    if (!inFile.isEmpty()) {
        settings.pwd = inFile;
        settings.passwordFromFile = true;
        return;
    }
    bool keyringLocked = false;
    // An absent password and a locked keyring both end as an empty text; only keyringLocked tells
    // them apart, and passwordProblem carries that on to the caller.
    settings.pwd = credentials::loadPassword(iniPath, &keyringLocked).value_or(QString());
    settings.passwordProblem = keyringLocked
        ? QStringLiteral("保存したパスワードはデスクトップのキーリングにありますが、キーリングがロックされているため"
                         "読めませんでした。キーリングのロックを解除してから、もう一度実行してください。")
        : QString();
}

QString readSavedPassword(const QString& iniPath)
{
    ConnectSettings settings;
    fillSavedPassword(iniPath, settings);
    return settings.pwd;
}

int loadConnectTimeout(const QString& iniPath)
{
    const QString value = iniValue(iniPath, kSection, kTimeout);
    if (value.trimmed().isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    // "30" and " 30 " give 30, while "-1", "1.5", "abc" and a number too large for an int are
    // refused. The error quotes the value untrimmed, as the file has it.
    if (!ok || seconds < 0) {
        throw Error(ErrorKind::InvalidSetting,
            QStringLiteral("CONNECT.INI [CONNECT] TIMEOUT = \"%1\"\n"
                           "待ち時間は 0 以上の秒数で書いてください（0 は上限なし）。")
                .arg(value),
            ErrorPlace { iniPath, kSection, kTimeout, value });
    }
    return seconds;
}

ConnectSettings loadConnectNames(const QString& iniPath)
{
    // timeoutSeconds is always set here, to 0 when the file names none, so loaded settings never
    // have it empty.
    return ConnectSettings { iniValue(iniPath, kSection, kDsn), iniValue(iniPath, kSection, kUid), {},
        loadConnectTimeout(iniPath) };
}

ConnectSettings loadConnectSettings(const QString& iniPath)
{
    // The names come first: a bad TIMEOUT throws before the keyring is asked for anything.
    ConnectSettings settings = loadConnectNames(iniPath);
    fillSavedPassword(iniPath, settings);
    return settings;
}

namespace {

// Refuses a CONNECT.INI that must not be written (a link, a folder, a device).
void refuseOddTarget(const QString& iniPath)
{
    const ErrorPlace place { iniPath, kSection, {}, {} };
    switch (writeTargetOf(iniPath)) {
    case WriteTarget::Link:
        throw Error(ErrorKind::File,
            QStringLiteral("接続の設定を保存しませんでした: %1 はシンボリックリンクです。\n"
                           "設定はレポート フォルダーの中の普通のファイルにだけ保存します。"
                           "リンクを消すか、普通のファイルに置き換えてください。")
                .arg(iniPath),
            place);
    case WriteTarget::Other:
        throw Error(ErrorKind::File,
            QStringLiteral("接続の設定を保存しませんでした: %1 は普通のファイルではありません"
                           "（フォルダーや装置など）。")
                .arg(iniPath),
            place);
    // A missing file is no obstacle to saving. Unknown passes too; an Error from the later write
    // is then caught by saveConnectSettings() and listed in the failures.
    case WriteTarget::Missing:
    case WriteTarget::RegularFile:
    case WriteTarget::Unknown:
        break;
    }
}

// Keeps the password in protected form; a failure goes into the result.
bool storeProtected(const QString& iniPath, const QString& password, SavedSettings& saved)
{
    try {
        const credentials::KeptPassword kept = credentials::storePassword(iniPath, password);
        saved.password = kept.inKeyring() ? SavedSettings::PasswordPlace::Keyring
                                          : SavedSettings::PasswordPlace::SealedFile;
        saved.sealedFile = kept.sealedFile;
        saved.keyringProblem = kept.keyringProblem();
        return true;
    } catch (const Error& e) {
        // saved.password still has its default, Keyring, at this point. Whoever gets false has to
        // set it with placeWithoutStore(), or the result would name a place that does not hold the
        // password.
        saved.failures.push_back(e);
        return false;
    }
}

// Where the password is when the protected store failed: the file's PWD= key
// if that holds it, else nowhere.
SavedSettings::PasswordPlace placeWithoutStore(const QString& iniPath, const QString& password)
{
    // Reads the file as it is now, so it has to run after any edit of PWD=. An empty password is
    // reported as Nowhere.
    return !password.isEmpty() && iniValue(iniPath, kSection, kPwd) == password
        ? SavedSettings::PasswordPlace::ClearKey
        : SavedSettings::PasswordPlace::Nowhere;
}

} // namespace

QString SavedSettings::warning() const
{
    if (complete()) {
        return {};
    }
    QStringList lines;
    lines << QStringLiteral("保存できなかったものがあります。");
    for (const Error& failure : failures) {
        lines << failure.description();
    }
    if (!namesWritten) {
        lines << QStringLiteral("データソースとユーザーは CONNECT.INI に保存されていません。");
    }
    // The place is told whichever part failed: the password may well be kept although the names
    // could not be written.
    switch (password) {
    case PasswordPlace::Keyring:
        lines << QStringLiteral("パスワードはデスクトップのキーリングに保存しました。");
        break;
    case PasswordPlace::SealedFile:
        lines << QStringLiteral("パスワードは暗号化して %1 に保存しました。").arg(sealedFile);
        break;
    case PasswordPlace::ClearKey:
        lines << QStringLiteral("パスワードは CONNECT.INI の PWD= に暗号化されないまま残しています。");
        break;
    case PasswordPlace::Nowhere:
        lines << QStringLiteral("パスワードはどこにも保存されていません。次の接続では、もう一度入力してください。");
        break;
    }
    if (clearKeyLeft) {
        lines << QStringLiteral("CONNECT.INI の PWD= にも暗号化されていないパスワードが残っています。"
                                "その行を消してください。");
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives one text at most. When something was not saved, the warning stands alone and
// keyringProblem is not added to it.
QStringList SavedSettings::messages() const
{
    if (!complete()) {
        return { warning() };
    }
    if (!keyringProblem.isEmpty()) {
        return { keyringProblem + QLatin1Char('\n')
            + QStringLiteral("パスワードは暗号化して %1 に保存しました。").arg(sealedFile) };
    }
    return {};
}

SavedSettings saveConnectSettings(const QString& iniPath, const ConnectSettings& settings)
{
    // Outside any try, so the refusal reaches the caller as an exception, before the store or the
    // file has changed.
    refuseOddTarget(iniPath);
    SavedSettings saved;
    // The password first: the clear key goes only once it is kept elsewhere.
    const bool stored = storeProtected(iniPath, settings.pwd, saved);
    // DSN, UID and PWD go into one call, so a failure there concerns the names and the removal of
    // the key alike.
    QList<IniEdit> edits { { kDsn, settings.dsn }, { kUid, settings.uid } };
    if (stored) {
        // No value means that the key is taken out. If the file has no PWD= and the store failed,
        // no PWD edit is made, so a clear copy is not newly created.
        edits << IniEdit { kPwd, std::nullopt };
    } else if (!iniValue(iniPath, kSection, kPwd).isEmpty()) {
        edits << IniEdit { kPwd, settings.pwd }; // the clear copy follows the password that connected
    }
    try {
        editIniSection(iniPath, kSection, edits);
    } catch (const Error& e) {
        saved.failures.push_back(e);
        saved.namesWritten = false;
        // The file is read again, since only its present content shows whether the key outlived
        // the failed edit.
        saved.clearKeyLeft = stored && !iniValue(iniPath, kSection, kPwd).isEmpty();
    }
    // Comes after the edit on purpose: the edit may just have put this password into PWD=, which
    // makes the place ClearKey instead of Nowhere.
    if (!stored) {
        saved.password = placeWithoutStore(iniPath, settings.pwd);
    }
    return saved;
}

SavedSettings movePlainPassword(const QString& iniPath, const QString& password)
{
    SavedSettings saved;
    if (!storeProtected(iniPath, password, saved)) {
        // The file has not been touched, so a PWD= that still holds this password is reported as
        // ClearKey.
        saved.password = placeWithoutStore(iniPath, password);
        return saved;
    }
    // Removed only while it still holds the password just kept.
    if (iniValue(iniPath, kSection, kPwd) != password) {
        return saved;
    }
    try {
        if (writeTargetOf(iniPath) == WriteTarget::Link) {
            // Thrown only to reach the catch below: a link becomes a failure in the result, as a
            // failed removal does, and the caller sees no exception. The password stays in the
            // store either way.
            throw Error(ErrorKind::File,
                QStringLiteral("%1 はシンボリックリンクなので、PWD= の行を消しませんでした。").arg(iniPath),
                ErrorPlace { iniPath, kSection, kPwd, {} });
        }
        removeIniKey(iniPath, kSection, kPwd);
    } catch (const Error& e) {
        saved.failures.push_back(e);
        saved.clearKeyLeft = true;
    }
    return saved;
}

} // namespace joken
