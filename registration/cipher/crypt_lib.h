#pragma once
// TCryptLib: the guest-pass cipher. It turns a text into uppercase
// hexadecimal digits and back under a password, two keys and four constants
// of the installation (pass_keys.h). The same text and keys always give the
// same digits; deciphering with other keys gives other bytes, never an error.
// Files and memory streams are enciphered in blocks of 32768 bytes, each with
// a fresh mask, optionally compressed first (lzh.h); a file starts with an
// 8-byte header that tells a wrong password.
#include "registration/cipher/crypt_error.h"
#include "registration/cipher/lcg_random.h"
#include "registration/cipher/lzh.h"
#include "registration/cipher/pass_keys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace rudivi::registration {

// A memory stream: its bytes and its current position.
struct TMemoryStream {
    QByteArray Data;
    qsizetype Position = 0;
};

class TCryptLib {
public:
    static constexpr qsizetype kBufferSize = 32768;
    static constexpr qsizetype kMaxDecryptLength = 65536;

    // Constants, password and keys from a checked key file; values out of
    // range raise ECryptLib.
    explicit TCryptLib(const TPassKeys& keys);

    QString Password() const { return FPassword; }
    // More than 24 characters: the password is cleared and kPasswordTooLong
    // raised.
    void SetPassword(const QString& password);
    std::int32_t AddKey() const { return FC2; }
    std::int32_t MultKey() const { return FC1; }
    // 0 or -1: 1 is stored and kAddKeyTooBig / kMultKeyTooBig raised.
    void SetAddKey(std::int32_t key);
    void SetMultKey(std::int32_t key);

    // The text's UTF-8 bytes enciphered, two uppercase hexadecimal digits per
    // byte. More than 32768 bytes raise kEncryptingTooLong.
    QByteArray EncryptStr(const QString& strToEncrypt);
    // floor(length / 2) digit pairs (either case; a trailing odd character is
    // ignored) deciphered and read as UTF-8. More than 65536 characters raise
    // kDecryptingTooLong, a pair that is not hexadecimal kNotHexLook.
    QString DecryptStr(QByteArrayView strToDecrypt);

    // The files of EncryptFile and DecryptFile; Outfile may equal Infile.
    QString Infile() const { return FInFile; }
    void SetInfile(const QString& file) { FInFile = file; }
    QString Outfile() const { return FOutFile; }
    void SetOutfile(const QString& file) { FOutFile = file; }
    // Compress before enciphering files and streams (on by default).
    bool Compression() const { return FCompress; }
    void SetCompression(bool on) { FCompress = on; }
    // Raised by DecryptFile when the header tells a wrong password.
    std::function<void()> OnBadPassword;

    // Infile (compressed first with Compression) enciphered behind its check
    // header into Outfile. Outfile is replaced only when it is complete, so
    // a failure keeps every file as it was; file errors raise EInOutError.
    void EncryptFile();
    // Infile's header checked, the rest deciphered (and decompressed with
    // Compression) into Outfile. A wrong password writes nothing, removes
    // Outfile (when it is not Infile) and raises OnBadPassword.
    void DecryptFile();

    // In place: with Compression the content from the current position is
    // compressed and replaces the whole stream; then the stream is
    // enciphered from byte `start` to its end. The position ends at 0.
    void EncryptMemory(TMemoryStream& streamToEncrypt, qsizetype start);
    // In place: deciphered from byte `start`, rewound, and with Compression
    // decompressed as a whole.
    void DecryptMemory(TMemoryStream& streamToDecrypt, qsizetype start);
    // The same into streamTo; its size.
    qsizetype EncryptDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo, qsizetype start);
    qsizetype DecryptDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo, qsizetype start);
    // Compression alone: the content from the current position compressed
    // (the whole stream decompressed) in place or into streamTo.
    void PackMemory(TMemoryStream& streamToEncrypt);
    void DepackMemory(TMemoryStream& streamToDecrypt);
    qsizetype PackDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo);
    qsizetype DepackDefMemory(const TMemoryStream& streamFrom, TMemoryStream& streamTo);

    // A check text for the current password (32 digits, new each time).
    QByteArray PasswdHash();
    // Whether passwd is the password of hash (deciphered with the current
    // password); on True passwd becomes the password, otherwise the
    // password stays as it was.
    bool PasswdIsGood(QByteArrayView hash, const QString& passwd);

    // How the compressor takes its memory (tests make it fail).
    void SetLzhMemory(TLzhMemory memory) { FLzhMemory = std::move(memory); }

private:
    void InitKeys();
    void EncryptBuf(qsizetype n);
    void DecryptBuf(qsizetype n);
    void EncryptBytes(std::uint8_t* data, qsizetype n);
    void DecryptBytes(std::uint8_t* data, qsizetype n);
    void EncryptCrcArr();
    std::uint32_t CrcArrCheck() const;
    void EncipherStream(TMemoryStream& stream, qsizetype start, bool encipher);
    QByteArray Coded(QByteArrayView bytes, bool compress);
    QByteArray Compressed(QByteArrayView bytes);
    QByteArray Decompressed(QByteArrayView bytes);
    std::uint8_t MaskByte(int position) const;
    void StepMask();
    void AdvanceBKey(std::uint8_t c);

    // The four constants of the installation.
    std::uint32_t FByteBound;
    std::uint32_t FMaskBound;
    std::int32_t FMaskStep;
    std::int32_t FMaskModulus;

    std::uint32_t FKey = 0;
    std::uint32_t FIntKey = 0;
    std::uint32_t FBKey = 0;
    QString FPassword;
    std::array<std::uint8_t, kBufferSize> Fbuf = {};
    std::array<std::uint8_t, 16> CrcArr = {};
    std::uint32_t Salt = 0;
    std::int32_t FC1 = 1; // MultKey
    std::int32_t FC2 = 1; // AddKey
    std::int32_t MArr = 0;
    QString FInFile;
    QString FOutFile;
    bool FCompress = true;
    TLzhMemory FLzhMemory;
    TLcgRandom FRandom;
};

} // namespace rudivi::registration
