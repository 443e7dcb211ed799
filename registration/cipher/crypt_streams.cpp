// TCryptLib's file, memory-stream and password-check operations.
#include "registration/cipher/crypt_lib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <memory>

namespace rudivi::registration {

namespace {

// Matching Fbuf's size lets each block be enciphered in the buffer with its own mask.
constexpr qsizetype kBlock = TCryptLib::kBufferSize;
// The header holds two little-endian words, the check and then the Salt, enciphered together.
constexpr qsizetype kHeaderSize = 8;

[[noreturn]] void Fail(const QString& what, const QFileDevice& file)
{
    throw EInOutError(what.arg(file.fileName(), file.errorString()));
}

void OpenToRead(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Файл %1 не открывается: %2"), file);
}

void OpenToWrite(QFileDevice& file)
{
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Файл %1 не создаётся: %2"), file);
}

// Up to n bytes; fewer only at the end of the file.
qsizetype ReadFull(QFileDevice& file, void* data, qsizetype n)
{
    auto* bytes = static_cast<char*>(data);
    qsizetype got = 0;
    // read may return fewer bytes than asked, so it loops; 0 ends the file early and a negative
    // result throws EInOutError.
    while (got < n) {
        const qint64 r = file.read(bytes + got, n - got);
        if (r < 0)
            Fail(QStringLiteral("Файл %1 не читается: %2"), file);
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// A write that falls short is an error: the job is not finished.
void WriteAll(QFileDevice& file, const void* data, qsizetype n)
{
    if (file.write(static_cast<const char*>(data), n) != n)
        Fail(QStringLiteral("Файл %1 не записан: %2"), file);
}

// commit puts the finished file under its name at once; when it fails, the named file keeps its
// old content.
void Commit(QSaveFile& file)
{
    if (!file.commit())
        Fail(QStringLiteral("Файл %1 не записан: %2"), file);
}

std::unique_ptr<QTemporaryFile> TemporaryBeside(const QString& file)
{
    auto temporary = std::make_unique<QTemporaryFile>(QFileInfo(file).absoluteDir().filePath(".crypt-XXXXXX"));
    if (!temporary->open())
        Fail(QStringLiteral("Временный файл для %1 не создаётся: %2"), *temporary);
    return temporary;
}

bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Matching absolute paths suffice; otherwise both must exist and resolve to one canonical
    // path, which catches links and other spellings.
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

void PutWord(std::uint8_t* at, std::uint32_t word)
{
    // Little-endian: 0x11223344 is stored as 44 33 22 11, and GetWord reads it back.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* at)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return word;
}

TLzhReader FileReader(QFileDevice& file)
{
    // The lambda holds the file by reference, so the file must outlive every TLzh call that uses
    // it.
    return [&file](std::uint8_t* buffer, std::size_t size) {
        return static_cast<std::size_t>(ReadFull(file, buffer, static_cast<qsizetype>(size)));
    };
}

TLzhWriter FileWriter(QFileDevice& file)
{
    return [&file](const std::uint8_t* data, std::size_t size) { WriteAll(file, data, static_cast<qsizetype>(size)); };
}

QByteArrayView Tail(const TMemoryStream& stream)
{
    // A position past the end gives an empty tail and a negative one the whole stream.
    const qsizetype from = std::clamp<qsizetype>(stream.Position, 0, stream.Data.size());
    return QByteArrayView(stream.Data).sliced(from);
}

QString Hex8(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<std::uint32_t> ParseHex8(const QString& text)
{
    if (text.size() != 8)
        return std::nullopt;
    // Each character is checked first so only eight plain hexadecimal digits reach toUInt; a value
    // that still fails to parse gives no result.
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return std::nullopt;
    bool ok = false;
    const std::uint32_t value = text.toUInt(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QByteArray TCryptLib::Coded(QByteArrayView bytes, bool compress)
{
    QByteArray coded;
    TLzh lzh(FLzhMemory);
    lzh.LZHInit();
    qsizetype read = 0;
    // The reader copies from the view and returns 0 once it is used up, which ends the pass; the
    // writer appends to coded.
    const TLzhReader reader = [&](std::uint8_t* buffer, std::size_t size) {
        const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(size), bytes.size() - read);
        if (n > 0)
            std::memcpy(buffer, bytes.data() + read, static_cast<std::size_t>(n));
        read += n;
        return static_cast<std::size_t>(n);
    };
    const TLzhWriter writer = [&](const std::uint8_t* data, std::size_t size) {
        coded.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    };
    if (compress)
        lzh.LZHEncode(reader, writer);
    else
        lzh.LZHDecode(reader, writer);
    lzh.LZHDone();
    return coded;
}

QByteArray TCryptLib::Compressed(QByteArrayView bytes)
{
    return Coded(bytes, true);
}

QByteArray TCryptLib::Decompressed(QByteArrayView bytes)
{
    return Coded(bytes, false);
}

void TCryptLib::EncryptFile()
{
    const QString output = FOutFile;
    QFile plain(FInFile);
    OpenToRead(plain);
    std::unique_ptr<QTemporaryFile> packed;
    QFileDevice* source = &plain;
    if (FCompress) {
        // The compressed copy goes beside the output, and the enciphered bytes then come from it
        // instead of Infile.
        packed = TemporaryBeside(output);
        TLzh lzh(FLzhMemory);
        lzh.LZHInit();
        lzh.LZHEncode(FileReader(plain), FileWriter(*packed));
        lzh.LZHDone();
        if (!packed->flush() || !packed->seek(0))
            Fail(QStringLiteral("Файл %1 не записан: %2"), *packed);
        source = packed.get();
    }

    // Keys are made after compressing, so the size in the header is that of the bytes actually
    // enciphered, taken as 32 bits.
    InitKeys();
    const auto size = static_cast<std::uint32_t>(source->size());
    // The order here, CrcArr then the header then each block, is the order of generator draws that
    // DecryptFile replays.
    EncryptCrcArr();
    // The first word is check ^ Salt ^ size and the second the Salt, so a reader can remove the
    // Salt and the size again.
    PutWord(Fbuf.data(), CrcArrCheck() ^ Salt ^ size);
    PutWord(Fbuf.data() + 4, Salt);
    EncryptBuf(kHeaderSize);
    // The output takes its name (Infile's too, when they are one) only once
    // it is complete.
    QSaveFile target(output);
    OpenToWrite(target);
    WriteAll(target, Fbuf.data(), kHeaderSize);
    // Each block of up to 32768 bytes is enciphered with its own mask.
    for (qsizetype n; (n = ReadFull(*source, Fbuf.data(), kBlock)) > 0;) {
        EncryptBuf(n);
        WriteAll(target, Fbuf.data(), n);
    }
    Commit(target);
}

void TCryptLib::DecryptFile()
{
    const QString output = FOutFile;
    // Decided before opening, it keeps a bad password from removing Infile itself.
    const bool over = SameFile(FInFile, output);
    QFile source(FInFile);
    OpenToRead(source);
    InitKeys();
    // Replaying EncryptCrcArr gives the same CRC the encipherer used and brings the generator to
    // where the header was enciphered.
    EncryptCrcArr();
    const std::uint32_t crc = CrcArrCheck();
    // The file size includes the header. Example: 100 enciphered bytes make a 108-byte file, and
    // 108 - 8 matches the size stored.
    const auto size = static_cast<std::uint32_t>(source.size());
    bool good = false;
    if (ReadFull(source, Fbuf.data(), kHeaderSize) == kHeaderSize) {
        DecryptBuf(kHeaderSize);
        const std::uint32_t check = GetWord(Fbuf.data());
        const std::uint32_t salt = GetWord(Fbuf.data() + 4);
        good = (crc ^ salt ^ (size - kHeaderSize)) == check;
    }
    // Not an exception: the caller learns of it only through OnBadPassword, if set.
    if (!good) {
        source.close();
        if (!over)
            QFile::remove(output);
        if (OnBadPassword)
            OnBadPassword();
        return;
    }

    QSaveFile target(output);
    OpenToWrite(target);
    // With Compression the deciphered bytes go to a temporary file first and are then decompressed
    // into target; without it they go straight to target.
    std::unique_ptr<QTemporaryFile> packed = FCompress ? TemporaryBeside(output) : nullptr;
    QFileDevice& deciphered = packed ? static_cast<QFileDevice&>(*packed) : target;
    for (qsizetype n; (n = ReadFull(source, Fbuf.data(), kBlock)) > 0;) {
        DecryptBuf(n);
        WriteAll(deciphered, Fbuf.data(), n);
    }
    if (packed) {
        if (!packed->flush() || !packed->seek(0))
            Fail(QStringLiteral("Файл %1 не записан: %2"), *packed);
        TLzh lzh(FLzhMemory);
        lzh.LZHInit();
        lzh.LZHDecode(FileReader(*packed), FileWriter(target));
        lzh.LZHDone();
    }
    Commit(target);
}

void TCryptLib::EncipherStream(TMemoryStream& stream, qsizetype start, bool encipher)
{
    auto* data = reinterpret_cast<std::uint8_t*>(stream.Data.data());
    // Bytes before start stay as they are; from start each kBlock-sized slice gets its own mask,
    // so deciphering needs the same start.
    for (qsizetype at = std::clamp<qsizetype>(start, 0, stream.Data.size()); at < stream.Data.size(); at += kBlock) {
        const qsizetype n = std::min(kBlock, stream.Data.size() - at);
        std::memcpy(Fbuf.data(), data + at, static_cast<std::size_t>(n));
        if (encipher)
            EncryptBuf(n);
        else
            DecryptBuf(n);
        std::memcpy(data + at, Fbuf.data(), static_cast<std::size_t>(n));
    }
}

void TCryptLib::EncryptMemory(TMemoryStream& streamToEncrypt, qsizetype start)
{
    // The tail from Position is compressed and replaces the whole stream, so start then counts in
    // the compressed bytes.
    if (FCompress)
        streamToEncrypt.Data = Compressed(Tail(streamToEncrypt));
    InitKeys();
    EncipherStream(streamToEncrypt, start, true);
    streamToEncrypt.Position = 0;
}

void TCryptLib::DecryptMemory(TMemoryStream& streamToDecrypt, qsizetype start)
{
    InitKeys();
    EncipherStream(streamToDecrypt, start, false);
    streamToDecrypt.Position = 0;
    // Decompression takes the whole stream, bytes before start included.
    if (FCompress)
        streamToDecrypt.Data = Decompressed(streamToDecrypt.Data);
}

qsizetype TCryptLib::EncryptDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo, qsizetype start)
{
    streamTo = streamFrom;
    EncryptMemory(streamTo, start);
    return streamTo.Data.size();
}

qsizetype TCryptLib::DecryptDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo, qsizetype start)
{
    streamTo = streamFrom;
    DecryptMemory(streamTo, start);
    return streamTo.Data.size();
}

void TCryptLib::PackMemory(TMemoryStream& streamToEncrypt)
{
    streamToEncrypt.Data = Compressed(Tail(streamToEncrypt));
    streamToEncrypt.Position = 0;
}

void TCryptLib::DepackMemory(TMemoryStream& streamToDecrypt)
{
    streamToDecrypt.Data = Decompressed(streamToDecrypt.Data);
    streamToDecrypt.Position = 0;
}

qsizetype TCryptLib::PackDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo)
{
    streamTo = streamFrom;
    PackMemory(streamTo);
    return streamTo.Data.size();
}

qsizetype TCryptLib::DepackDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo)
{
    streamTo = streamFrom;
    DepackMemory(streamTo);
    return streamTo.Data.size();
}

QByteArray TCryptLib::PasswdHash()
{
    InitKeys();
    EncryptCrcArr();
    // Both words with all eight digits, so the two always part at the
    // eighth character.
    QString text = Hex8(CrcArrCheck() ^ Salt) + Hex8(Salt);
    while (text.size() < 16)
        text += QLatin1Char('0');
    // The 16 characters are enciphered again under a fresh InitKeys, giving 32 hexadecimal digits.
    return EncryptStr(text);
}

bool TCryptLib::PasswdIsGood(QByteArrayView hash, const QString& passwd)
{
    if (hash.size() != 32)
        return false;
    QString text;
    try {
        text = DecryptStr(hash);
    } catch (const ECryptLib&) {
        return false;
    }
    // q is CRC ^ Salt and p the Salt, so q ^ p is the CRC of the password the hash was made with.
    const std::optional<std::uint32_t> q = ParseHex8(text.left(8));
    const std::optional<std::uint32_t> p = ParseHex8(text.mid(8, 8));
    if (!q || !p)
        return false;
    const QString saved = FPassword;
    try {
        SetPassword(passwd);
    } catch (const ECryptLib&) {
        FPassword = saved;
        return false;
    }
    // After InitKeys, CrcArr and its encipherment use only generators seeded by password words, so
    // the CRC depends on passwd and the constants alone; Salt plays no part.
    InitKeys();
    EncryptCrcArr();
    if ((*q ^ *p) == CrcArrCheck())
        return true;
    FPassword = saved;
    return false;
}

} // namespace rudivi::registration
