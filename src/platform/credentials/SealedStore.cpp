/*
 * Seals each password with libsodium's secretbox under one per-user key and writes it to a file
 * named by a hash of the settings file's key. The user's key lies in one folder and the sealed
 * files in another. Storing makes the key and both folders when they are missing and throws when a
 * step fails; loading creates nothing and answers every failure with an empty result. A sealed
 * file is the magic, the nonce and the box, in that order, and both directions depend on that
 * layout.
 */
#include "platform/credentials/SealedStore.h"

#include "platform/Error.h"
#include "platform/SystemError.h"
#include "platform/WriteAll.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace joken::credentials {
namespace {

constexpr char kMagic[] = "JKSEAL01"; // format of a sealed file, 8 bytes
// Leaves out the terminating NUL that kMagic also holds.
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kMaxSealedSize = 64 * 1024;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes a key or a clear-text buffer when it goes out of scope.
class Wiper
{
public:
    // Keeps the pointer, not a copy: the buffer must outlive the Wiper and must not be reallocated
    // after this, so declare the Wiper after the buffer has its final size.
    Wiper(void* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    ~Wiper() { sodium_memzero(m_data, m_size); }
    Wiper(const Wiper&) = delete;
    Wiper& operator=(const Wiper&) = delete;

private:
    void* m_data;
    std::size_t m_size;
};

bool sodiumReady()
{
    // sodium_init() gives 0 the first time, 1 when already done and -1 on failure. The answer is
    // kept for the whole run, a failure included.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Why a file operation failed, in words for the user.
QString reasonOf(int error)
{
    switch (error) {
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("フォルダーの代わりにファイルがあります。");
    default:
        return systemErrorText(error);
    }
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a path is left as it
    // is.
    throw Error(ErrorKind::File, QStringLiteral("%1: %2\n%3").arg(what, path, reasonOf(error)),
        ErrorPlace { path, {}, {}, {} });
}

// Creates the folder (and its parents) and makes it ours alone. Throws
// Error (File) naming the folder that could not be made or used.
void ensurePrivateDir(const QString& dir)
{
    const QString clean = QDir::cleanPath(dir);
    // Starts after the root's slash. For /home/u/.config the parts are /home, /home/u and then the
    // whole path, where no further slash ends the loop.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        const QByteArray native = nativePath(part);
        // Only the last folder is made private; new parents get the usual 0755. EEXIST is passed
        // over even if a file has the name: the next mkdir or the check after the loop reports
        // that.
        if (::mkdir(native.constData(), slash < 0 ? 0700 : 0755) != 0 && errno != EEXIST) {
            fail(QStringLiteral("フォルダーを作れませんでした"), part, errno);
        }
        if (slash < 0) {
            break;
        }
        from = slash + 1;
    }
    const QByteArray native = nativePath(clean);
    struct stat st
    {
    };
    // lstat, not stat: a symbolic link in the last place is then no directory and is refused
    // below.
    if (lstat(native.constData(), &st) != 0) {
        fail(QStringLiteral("フォルダーを作れませんでした"), clean, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        fail(QStringLiteral("フォルダーを作れませんでした"), clean, ENOTDIR);
    }
    if (st.st_uid != geteuid()) {
        throw Error(ErrorKind::Credentials,
            QStringLiteral("フォルダー %1 は別のユーザーのものなので、パスワードを保存しません。").arg(clean),
            ErrorPlace { clean, {}, {}, {} });
    }
    // A folder that was there before may be open to others, so its mode is narrowed here.
    if ((st.st_mode & 0777) != 0700 && chmod(native.constData(), 0700) != 0) {
        fail(QStringLiteral("フォルダーを自分だけのものにできませんでした"), clean, errno);
    }
}

// Writes a new file readable by its owner only: a temporary file in the same
// folder, then put in place. With keepExisting an existing file wins (the
// key that another run made first must not be replaced). Returns 0 or the
// errno of the failure.
int writePrivateFile(const QString& path, const QByteArray& data, bool keepExisting)
{
    std::array<unsigned char, 8> salt {};
    randombytes_buf(salt.data(), salt.size());
    // Eight random bytes give 16 hex digits, so runs writing at the same time do not share a
    // temporary file.
    const QString tmp = path + QStringLiteral(".tmp-")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(salt.data()), salt.size()).toHex());
    const QByteArray nativeTmp = nativePath(tmp);
    // O_EXCL refuses a name that already exists, and the mode is 0600 from the start, so the
    // content is at no moment readable by others.
    const int fd = ::open(nativeTmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = writeAll(fd, data.constData(), static_cast<std::size_t>(data.size()));
    // Flushed before the file gets its final name, so that name is not given to data the disk has
    // not taken.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // Closed in every case; its error counts only when no earlier one is there to report.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        const QByteArray nativeFinal = nativePath(path);
        // link() fails with EEXIST when the name is taken, which keeps the existing file; rename()
        // replaces it in one step, so a reader sees either the old content or the new.
        const int done = keepExisting ? ::link(nativeTmp.constData(), nativeFinal.constData())
                                      : ::rename(nativeTmp.constData(), nativeFinal.constData());
        if (done != 0) {
            error = errno;
        }
    }
    ::unlink(nativeTmp.constData()); // after link(), or when anything failed
    return error;
}

// Reads a small file that must be a regular file of ours (no link followed).
bool readPrivateFile(const QString& path, qsizetype maxSize, QByteArray* out)
{
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat st
    {
    };
    // Asked of the open descriptor, not the path, so the file that was checked is the one that is
    // read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size <= maxSize;
    if (ok) {
        out->resize(static_cast<qsizetype>(st.st_size));
        qsizetype done = 0;
        while (ok && done < out->size()) {
            const ssize_t n = ::read(fd, out->data() + done, static_cast<std::size_t>(out->size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A read of 0 bytes before the expected size means the file shrank; that is a failure,
            // and `out` may then be partly filled.
            ok = n > 0;
            done += ok ? n : 0;
        }
    }
    ::close(fd);
    return ok;
}

bool readKey(const QString& keyFile, Key* key)
{
    QByteArray bytes;
    // The size must match exactly; a shorter or longer file is no key, and `key` stays untouched.
    const bool ok = readPrivateFile(keyFile, kMaxSealedSize, &bytes)
        && bytes.size() == static_cast<qsizetype>(key->size());
    if (ok) {
        std::copy(bytes.cbegin(), bytes.cend(), reinterpret_cast<char*>(key->data()));
    }
    // Wiped on failure too, as key bytes may have been read by then.
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return ok;
}

// The user's key; made on first use. Throws Error (File, Credentials) when
// there is none and none can be made.
void userKeyForStoring(const QString& keyDir, const QString& keyFile, Key* key)
{
    if (readKey(keyFile, key)) {
        return;
    }
    // exists() follows links and is false for a dangling one, so a link is asked for separately.
    if (QFileInfo::exists(keyFile) || QFileInfo(keyFile).isSymLink()) {
        // A key that is there but unreadable is never replaced: it may open
        // the passwords sealed before.
        throw Error(ErrorKind::Credentials,
            QStringLiteral("パスワードを暗号化する鍵 %1 を読めません（壊れているか、自分のファイルではありません）。"
                           "この鍵は置き換えません。")
                .arg(keyFile),
            ErrorPlace { keyFile, {}, {}, {} });
    }
    ensurePrivateDir(keyDir);
    Key fresh {};
    const Wiper wipeFresh(fresh.data(), fresh.size());
    crypto_secretbox_keygen(fresh.data());
    QByteArray bytes(reinterpret_cast<const char*>(fresh.data()), static_cast<qsizetype>(fresh.size()));
    const int error = writePrivateFile(keyFile, bytes, /*keepExisting=*/true);
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // Reading back decides, not `error`: when another run was first, link() failed with EEXIST,
    // yet a usable key is there. Both runs must end up with the same key, or one could not open
    // what the other sealed.
    if (readKey(keyFile, key)) {
        return; // ours, or the one another run made first
    }
    // EIO stands in when the write reported success but the key cannot be read back.
    fail(QStringLiteral("パスワードを暗号化する鍵を書けませんでした"), keyFile, error != 0 ? error : EIO);
}

} // namespace

SealedStore::SealedStore(QString keyDir, QString dataDir)
    : m_keyDir(std::move(keyDir))
    , m_dataDir(std::move(dataDir))
{
}

SealedStore SealedStore::forCurrentUser()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return SealedStore(
        QDir(config).filePath(QStringLiteral("joken")), QDir(data).filePath(QStringLiteral("joken")));
}

QString SealedStore::keyFilePath() const
{
    return QDir(m_keyDir).filePath(QStringLiteral("password.key"));
}

QString SealedStore::sealedFilePath(const QString& key) const
{
    // The 16-byte hash becomes 32 hex digits, so the name has a fixed length and no slashes
    // however long the settings file's path is. The same key must give the same name, or load and
    // remove would miss what store wrote.
    const QByteArray utf8 = key.toUtf8();
    std::array<unsigned char, 16> hash {};
    if (sodiumReady()) {
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(utf8.constData()),
            static_cast<unsigned long long>(utf8.size()), nullptr, 0);
    }
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(hash.data()), hash.size()).toHex();
    return QDir(m_dataDir).filePath(QString::fromLatin1(hex) + QStringLiteral(".sealed"));
}

QString SealedStore::store(const QString& key, const QString& password) const
{
    if (!sodiumReady()) {
        throw Error(ErrorKind::Credentials, QStringLiteral("暗号化ライブラリ (libsodium) を初期化できませんでした。"));
    }
    Key secret {};
    const Wiper wipeSecret(secret.data(), secret.size());
    userKeyForStoring(m_keyDir, keyFilePath(), &secret);
    ensurePrivateDir(m_dataDir);
    // The settings file's key travels inside the box: a sealed copy moved to
    // another file's name does not open for that file.
    const QByteArray keyUtf8 = key.toUtf8();
    QByteArray passwordUtf8 = password.toUtf8();
    const Wiper wipePassword(passwordUtf8.data(), static_cast<std::size_t>(passwordUtf8.size()));
    QByteArray plain;
    plain.reserve(keyUtf8.size() + 1 + passwordUtf8.size()); // no copies left behind by growing
    // The NUL marks where the key ends: a box made for /a/b does not pass as one for /a, because
    // load compares the key with its NUL.
    plain.append(keyUtf8).append('\0').append(passwordUtf8);
    const Wiper wipePlain(plain.data(), static_cast<std::size_t>(plain.size()));

    // 8 bytes of magic, 24 of nonce, 16 of authentication tag and the text. A 20-byte key with a
    // 10-byte password makes 31 bytes of text and a file of 79.
    QByteArray sealed(
        kMagicSize + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    std::copy(kMagic, kMagic + kMagicSize, sealed.begin());
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data() + kMagicSize);
    // A new nonce for each save: secretbox must not use one nonce twice with the same key, and 24
    // random bytes make a repeat negligible.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), nonce, secret.data());
    const QString file = sealedFilePath(key);
    if (const int error = writePrivateFile(file, sealed, /*keepExisting=*/false)) {
        fail(QStringLiteral("暗号化したパスワードを書けませんでした"), file, error);
    }
    return file;
}

std::optional<QString> SealedStore::load(const QString& key) const
{
    if (!sodiumReady()) {
        return std::nullopt;
    }
    QByteArray sealed;
    constexpr qsizetype header = kMagicSize + crypto_secretbox_NONCEBYTES;
    // The size check comes before any arithmetic on the size: with at least 48 bytes, the text
    // length computed below cannot be negative.
    if (!readPrivateFile(sealedFilePath(key), kMaxSealedSize, &sealed)
        || sealed.size() < header + static_cast<qsizetype>(crypto_secretbox_MACBYTES)
        || !sealed.startsWith(QByteArrayView(kMagic, kMagicSize))) {
        return std::nullopt;
    }
    Key secret {};
    const Wiper wipeSecret(secret.data(), secret.size());
    // Reads the key without making one, since a new key could not open an existing box.
    if (!readKey(keyFilePath(), &secret)) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData() + kMagicSize);
    const qsizetype boxSize = sealed.size() - header;
    // For the 79-byte file above, the box is 79 - 32 = 47 bytes and the text 47 - 16 = 31.
    QByteArray plain(boxSize - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    const Wiper wipePlain(plain.data(), static_cast<std::size_t>(plain.size()));
    // Opening also verifies the tag, so a damaged file or a different user key ends here and not
    // with a garbled password.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
            nonce + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(boxSize), nonce,
            secret.data())
        != 0) {
        return std::nullopt;
    }
    QByteArray expected = key.toUtf8();
    expected.append('\0');
    if (!plain.startsWith(expected)) {
        return std::nullopt;
    }
    // What follows the NUL is the password; an empty one comes back as an empty text, distinct
    // from nullopt.
    return QString::fromUtf8(QByteArrayView(plain).sliced(expected.size()));
}

// A file that is not there counts as removed, so storePassword can call this whether or not a
// sealed copy exists. The user's key stays, as other sealed files need it.
bool SealedStore::remove(const QString& key) const
{
    const QByteArray native = nativePath(sealedFilePath(key));
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

} // namespace joken::credentials
