/*
 * Seals passwords with a libsodium secretbox under a per-user key file and opens them again.
 * Protect loads the key, creating it on first use, pads the UTF-8 text to a multiple of kPadBlock,
 * seals it under a fresh random nonce and returns the mark followed by base64 of nonce and box.
 * Reveal passes unmarked values through unchanged, checks the decoded length, loads the key
 * without ever creating it, then opens and unpads. Each call either clears FLastError or sets it,
 * and the key and the byte buffers holding clear text are wiped before they go out of scope.
 */
#include "runtime/secret_store.h"

#include "runtime/platform_errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudivi {

namespace {

// The mark of the protected form; the rest is base64 of nonce + box.
constexpr char kMark[] = "$rdv1$";
// Passwords are padded to a multiple of this before sealing, so that the
// stored form does not tell a password's exact length.
constexpr size_t kPadBlock = 32;

// Holds the key on the stack; the destructor wipes it with sodium_memzero, so every return out of
// Protect and Reveal, failures included, leaves no key bytes behind.
struct TKey {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    TKey() { std::memset(bytes, 0, sizeof bytes); }
    ~TKey() { sodium_memzero(bytes, sizeof bytes); }
};

QString ErrnoText(const QString& what, int error)
{
    return what + QStringLiteral(": ") + SystemErrorText(error);
}

// Reads exactly size bytes, retrying reads cut short by a signal, and fails on end of file before
// that. One further read must then report end of file, so a file even one byte longer than the key
// is refused as damaged instead of being partly used.
bool ReadExactly(int fd, unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    // Exactly the key, nothing more.
    unsigned char extra;
    return read(fd, &extra, 1) == 0;
}

// Writes every byte, retrying after a signal, and syncs the file so the key is on disk before
// LoadKey links it into place; a write of zero bytes counts as failure.
bool WriteExactly(int fd, const unsigned char* in, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return fsync(fd) == 0;
}

} // namespace

TSecretStore::TSecretStore(QString keyFile) : FKeyFile(std::move(keyFile)) {}

QString TSecretStore::DefaultKeyFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset and an empty XDG_CONFIG_HOME both fall back to ~/.config.
    const QString base = (config && *config) ? QString::fromLocal8Bit(config) : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/rudivi/secret.key");
}

bool TSecretStore::IsProtected(const QString& stored) { return stored.startsWith(QLatin1String(kMark)); }

// Reads the key; with create, makes a new one first when there is none. The
// new key is written to a temporary file and linked into place, so a key file
// is always whole and two programs starting at once agree on one key.
bool TSecretStore::LoadKey(unsigned char* key, bool create)
{
    if (sodium_init() < 0) {
        FLastError = QStringLiteral("libsodium не инициализирована");
        return false;
    }
    const QByteArray path = QFile::encodeName(FKeyFile);
    // A key is made only when nothing exists at the path; an existing file is never replaced, even
    // one that later fails the checks below.
    if (create && access(path.constData(), F_OK) != 0) {
        const QString folder = QFileInfo(FKeyFile).absolutePath();
        if (!QDir().mkpath(folder)) {
            FLastError = QStringLiteral("Не удалось создать папку ") + folder;
            return false;
        }
        QByteArray temp = path + ".XXXXXX";
        // mkstemp fills in the six X characters in place and creates the file readable by its
        // owner only, so the key is never open to others while it is written.
        const int fd = mkstemp(temp.data()); // mode 0600
        if (fd < 0) {
            FLastError = ErrnoText(FKeyFile, errno);
            return false;
        }
        TKey fresh;
        crypto_secretbox_keygen(fresh.bytes);
        const bool written = WriteExactly(fd, fresh.bytes, sizeof fresh.bytes);
        close(fd);
        // link fails with EEXIST when another program linked its key first; errno is saved before
        // unlink can change it, and the temporary name is removed on every path.
        const int linked = written ? link(temp.constData(), path.constData()) : -1;
        const int linkError = errno;
        unlink(temp.constData());
        // Losing that race is not an error, since the winner's key is read below. A failed write
        // reports EIO, because errno then says nothing about link.
        if (linked != 0 && (!written || linkError != EEXIST)) {
            FLastError = ErrnoText(FKeyFile, written ? linkError : EIO);
            return false;
        }
    }
    // O_NOFOLLOW refuses a symbolic link placed at the key path.
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        FLastError = ErrnoText(FKeyFile, errno);
        return false;
    }
    struct stat st {};
    // The key must be a regular file owned by the effective user with no group or other permission
    // bits; only then is it read.
    const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    const bool read = own && ReadExactly(fd, key, crypto_secretbox_KEYBYTES);
    close(fd);
    if (!own) {
        FLastError = FKeyFile + QStringLiteral(": ключ должен быть файлом пользователя с правами 0600");
        return false;
    }
    if (!read) {
        FLastError = FKeyFile + QStringLiteral(": ключ повреждён");
        return false;
    }
    return true;
}

std::optional<QString> TSecretStore::Protect(const QString& password)
{
    TKey key;
    if (!LoadKey(key.bytes, true))
        return std::nullopt;
    QByteArray clear = password.toUtf8();
    const size_t clearSize = static_cast<size_t>(clear.size());
    // sodium_pad always adds at least one byte, so the buffer has a whole extra block: 5 bytes pad
    // to 32, and exactly 32 bytes pad to 64.
    std::vector<unsigned char> padded(clearSize + kPadBlock);
    std::memcpy(padded.data(), clear.constData(), clearSize);
    sodium_memzero(clear.data(), clearSize);
    size_t paddedSize = 0;
    sodium_pad(&paddedSize, padded.data(), clearSize, kPadBlock, padded.size());

    // Layout: the nonce first, then the box of the padded text with its MAC; Reveal splits the
    // value at the same offsets.
    QByteArray sealed(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + paddedSize), 0);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce on each call makes two protections of the same password differ.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, padded.data(), paddedSize, out, key.bytes);
    sodium_memzero(padded.data(), padded.size());
    FLastError.clear();
    return QLatin1String(kMark) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TSecretStore::Reveal(const QString& stored)
{
    if (!IsProtected(stored)) {
        FLastError.clear();
        return stored;
    }
    // The mark is stripped, and strict decoding turns any character that is not base64 into a
    // failure.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(kMark))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& sealed = decoded.decoded;
    constexpr size_t kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // At least one byte must follow the nonce and the MAC. The check comes before the key is
    // loaded, so a damaged value is reported without touching the key file.
    if (!decoded || static_cast<size_t>(sealed.size()) <= kOverhead) {
        FLastError = QStringLiteral("Сохранённый пароль повреждён");
        return std::nullopt;
    }
    TKey key;
    // create is false: revealing never makes a key, so a missing key file fails here with the
    // system's reason.
    if (!LoadKey(key.bytes, false))
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    const size_t boxSize = static_cast<size_t>(sealed.size()) - crypto_secretbox_NONCEBYTES;
    std::vector<unsigned char> clear(boxSize - crypto_secretbox_MACBYTES);
    size_t clearSize = 0;
    // The MAC check fails for another user's key or an altered value; unpad then recovers the
    // length of the UTF-8 text.
    const bool opened = crypto_secretbox_open_easy(clear.data(), in + crypto_secretbox_NONCEBYTES, boxSize, in, key.bytes) == 0
                        && sodium_unpad(&clearSize, clear.data(), clear.size(), kPadBlock) == 0;
    if (!opened) {
        sodium_memzero(clear.data(), clear.size());
        FLastError = QStringLiteral("Сохранённый пароль не открывается ключом ") + FKeyFile;
        return std::nullopt;
    }
    QString password = QString::fromUtf8(reinterpret_cast<const char*>(clear.data()), static_cast<qsizetype>(clearSize));
    sodium_memzero(clear.data(), clear.size());
    FLastError.clear();
    return password;
}

} // namespace rudivi
