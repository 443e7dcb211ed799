/*
 * Reads, checks, writes and generates the pass key file. ReadPassKeys opens the file with POSIX
 * calls and uses fstat on that same descriptor to require a regular file with no group or other
 * permission bits. It then reads a little over 4096 bytes at most, parses the Name=Value lines,
 * converts the six numbers and runs CheckPassKeys. WritePassKeys checks the keys first, creates
 * the file exclusively with mode 0600, writes and syncs it, and removes it if writing fails. Error
 * texts are in Russian and name the file and the field.
 */
#include "registration/cipher/pass_keys.h"

#include "runtime/cp1251.h"
#include "runtime/platform_errors.h"
#include "runtime/program.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudivi::registration {

namespace {

// A key file is a few lines; anything longer is not one.
constexpr qint64 kMaxFileSize = 4096;

// The field names in TPassKeys order. ReadPassKeys and FormatPassKeys index their values by
// position in this array, and slot 4 is the text Password.
const char* const kNames[] = {"ByteBound", "MaskBound", "MaskStep", "MaskModulus", "Password", "AddKey", "MultKey"};

QString FilePrefix(const QString& fileName)
{
    return QStringLiteral("Файл ключей пропусков ") + fileName;
}

QString SystemError(int error)
{
    return SystemErrorText(error);
}

// Rejects 0 and -1 for the mask modulus and both keys; RandomKey draws again on them.
bool IsKey(std::int32_t value)
{
    return value != 0 && value != -1;
}

// A decimal 32-bit signed integer, nothing else around it.
std::optional<std::int32_t> ParseInt32(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Blanks around the digits and a leading plus are refused here, whatever toLongLong makes of
    // them.
    if (!ok || text.isEmpty() || text.trimmed() != text || text.startsWith('+'))
        return std::nullopt;
    // Example: "2147483648" parses as a long long but lies above INT32_MAX, so it is refused.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Reads at most kMaxFileSize + 1 bytes from an open descriptor; false on a
// read error.
bool ReadAll(int fd, QByteArray& bytes)
{
    // Stops as soon as more than kMaxFileSize bytes are in hand, so an oversized file is detected
    // without reading all of it. An interrupted read is retried.
    char chunk[1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, n);
        if (bytes.size() > kMaxFileSize)
            return true;
    }
}

std::optional<QByteArray> ReadPrivateFile(const QString& fileName, QString& error)
{
    // The type and mode tested by fstat below belong to the very file that is read. O_NOCTTY keeps
    // a terminal from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        error = e == ENOENT ? QStringLiteral("Нет файла ключей пропусков ") + fileName
                            : FilePrefix(fileName) + QStringLiteral(" не открывается: ") + SystemError(e);
        return std::nullopt;
    }
    struct stat st = {};
    QByteArray bytes;
    // The checks run in order, and the first failure sets error. Any group or other bit, even
    // group read alone, fails the 0600 rule. The descriptor is closed in every case.
    if (::fstat(fd, &st) != 0)
        error = FilePrefix(fileName) + QStringLiteral(" не открывается: ") + SystemError(errno);
    else if (!S_ISREG(st.st_mode))
        error = FilePrefix(fileName) + QStringLiteral(" не является обычным файлом");
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        error = FilePrefix(fileName) + QStringLiteral(" доступен не только владельцу: нужен режим 0600");
    else if (!ReadAll(fd, bytes))
        error = FilePrefix(fileName) + QStringLiteral(" не читается: ") + SystemError(errno);
    else if (bytes.size() > kMaxFileSize)
        error = FilePrefix(fileName) + QStringLiteral(" слишком велик");
    ::close(fd);
    if (!error.isEmpty())
        return std::nullopt;
    return bytes;
}

// Writes one Name=Value line per field in kNames order, each ending in a line feed, so
// ReadPassKeys reads it back.
QString FormatPassKeys(const TPassKeys& keys)
{
    const QList<QString> values = {QString::number(keys.ByteBound),   QString::number(keys.MaskBound),
                                   QString::number(keys.MaskStep),    QString::number(keys.MaskModulus),
                                   keys.Password,                     QString::number(keys.AddKey),
                                   QString::number(keys.MultKey)};
    QString text;
    for (qsizetype i = 0; i < values.size(); ++i)
        text += QString::fromLatin1(kNames[i]) + '=' + values[i] + '\n';
    return text;
}

// Only two of the 2^32 values are refused, so a second draw is rare.
std::int32_t RandomKey(QRandomGenerator& random)
{
    for (;;) {
        const auto value = static_cast<std::int32_t>(random.generate());
        if (IsKey(value))
            return value;
    }
}

} // namespace

QString DefaultPassKeysFile()
{
    // The name is appended straight to ExecutableFolder's result; no separator is added here.
    return ExecutableFolder() + QString::fromLatin1(kPassKeysFileName);
}

// Checks the fields in order and reports only the first bad one. MaskStep is not checked, so any
// value passes. The password is measured in QString characters, and FitsCp1251 must accept it.
QString CheckPassKeys(const TPassKeys& keys)
{
    const QString bad = QStringLiteral("недопустимое значение ");
    if (keys.ByteBound < 1 || keys.ByteBound > kMaxByteBound)
        return bad + "ByteBound";
    if (keys.MaskBound < 1 || keys.MaskBound > kMaxMaskBound)
        return bad + "MaskBound";
    if (!IsKey(keys.MaskModulus))
        return bad + "MaskModulus";
    if (keys.Password.size() > kMaxPasswordLength || !FitsCp1251(keys.Password))
        return bad + "Password";
    if (!IsKey(keys.AddKey))
        return bad + "AddKey";
    if (!IsKey(keys.MultKey))
        return bad + "MultKey";
    return {};
}

std::optional<TPassKeys> ReadPassKeys(const QString& fileName, QString& error)
{
    // error is cleared first, because ReadPrivateFile signals failure only by setting it.
    error.clear();
    const std::optional<QByteArray> bytes = ReadPrivateFile(fileName, error);
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    QStringList values(std::size(kNames));
    QList<bool> seen(std::size(kNames), false);
    const QStringList lines = text.split('\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QString line = lines[number];
        // A CR before the line feed is dropped, so files with Windows line ends read the same.
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines and lines starting with '#' are skipped; any other line needs a known name
        // before its first '='. A name given twice keeps its last value.
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        const QString name = equals < 0 ? QString() : line.left(equals).trimmed();
        const auto known = std::find(std::begin(kNames), std::end(kNames), name.toStdString());
        if (equals < 0 || known == std::end(kNames)) {
            // The line number in the message counts from 1 and includes blank and comment lines.
            error = FilePrefix(fileName) + QStringLiteral(": не разобрана строка ") + QString::number(number + 1);
            return std::nullopt;
        }
        const auto index = known - std::begin(kNames);
        // The value is everything after the first '=', untrimmed. A password keeps its blanks:
        // "Password= 12 " gives " 12 ". Numbers are trimmed below.
        values[index] = line.mid(equals + 1);
        seen[index] = true;
    }
    for (qsizetype i = 0; i < seen.size(); ++i)
        if (!seen[i]) {
            error = FilePrefix(fileName) + QStringLiteral(": нет значения ") + kNames[i];
            return std::nullopt;
        }

    TPassKeys keys;
    // Slot 4, the password, has no pointer and is skipped, so this array must stay in kNames
    // order.
    std::int32_t* const numbers[] = {&keys.ByteBound, &keys.MaskBound, &keys.MaskStep, &keys.MaskModulus,
                                     nullptr,         &keys.AddKey,    &keys.MultKey};
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!numbers[i])
            continue;
        const std::optional<std::int32_t> value = ParseInt32(values[i].trimmed());
        if (!value) {
            error = FilePrefix(fileName) + QStringLiteral(": недопустимое значение ") + kNames[i];
            return std::nullopt;
        }
        *numbers[i] = *value;
    }
    keys.Password = values[4];
    // Range checks come after parsing, so a well-formed but out-of-range value such as ByteBound=0
    // gets CheckPassKeys' message.
    const QString problem = CheckPassKeys(keys);
    if (!problem.isEmpty()) {
        error = FilePrefix(fileName) + QStringLiteral(": ") + problem;
        return std::nullopt;
    }
    return keys;
}

bool WritePassKeys(const QString& fileName, const TPassKeys& keys, QString& error)
{
    error = CheckPassKeys(keys);
    if (!error.isEmpty())
        return false;
    // With O_CREAT, O_EXCL fails if the name already exists, even as a link. The new file gets
    // 0600, less any bits the umask clears.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int e = errno;
        error = e == EEXIST ? FilePrefix(fileName) + QStringLiteral(" уже есть: он не заменяется")
                            : FilePrefix(fileName) + QStringLiteral(" не создаётся: ") + SystemError(e);
        return false;
    }
    const QByteArray bytes = FormatPassKeys(keys).toUtf8();
    qsizetype written = 0;
    // write may store fewer bytes than asked, so it loops. A zero or failing write stops the loop
    // and leaves written short.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The data is synced to disk before success is reported.
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int e = errno;
    ::close(fd);
    if (!complete) {
        ::unlink(QFile::encodeName(fileName).constData());
        error = FilePrefix(fileName) + QStringLiteral(" не записан: ") + SystemError(e);
        return false;
    }
    return true;
}

// bounded(low, high) excludes high, hence the + 1s. The password number is zero-padded, so 42
// becomes "000042".
TPassKeys MakePassKeys()
{
    QRandomGenerator& random = *QRandomGenerator::system();
    TPassKeys keys;
    keys.ByteBound = static_cast<std::int32_t>(random.bounded(200, kMaxByteBound + 1));
    keys.MaskBound = static_cast<std::int32_t>(random.bounded(1 << 27, kMaxMaskBound + 1));
    keys.MaskStep = RandomKey(random);
    keys.MaskModulus = RandomKey(random);
    keys.Password = QString::number(random.bounded(0, 1000000)).rightJustified(6, '0');
    keys.AddKey = static_cast<std::int32_t>(random.bounded(100000, 1000000));
    keys.MultKey = static_cast<std::int32_t>(random.bounded(10000, 100000));
    return keys;
}

} // namespace rudivi::registration
