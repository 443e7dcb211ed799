#pragma once
// TCryptLib: the guest-pass cipher. It turns a text into uppercase
// hexadecimal digits and back under a password, two keys and four constants
// of the installation (pass_keys.h). The same text and keys always give the
// same digits; deciphering with other keys gives other bytes, never an error.
#include "registration/cipher/lcg_random.h"
#include "registration/cipher/pass_keys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace rudivi::registration {

// The cipher's errors, with their fixed texts.
class ECryptLib : public std::runtime_error {
public:
    explicit ECryptLib(const char* message) : std::runtime_error(message) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

inline constexpr char kPasswordTooLong[] = "TCryptLib.Password is too long";
inline constexpr char kMultKeyTooBig[] = "TCryptLib.MultKey is too big";
inline constexpr char kAddKeyTooBig[] = "TCryptLib.AddKey is too big";
inline constexpr char kEncryptingTooLong[] = "TCryptLib: Encrypting string too long";
inline constexpr char kDecryptingTooLong[] = "TCryptLib: Decrypting string too long";
inline constexpr char kNotHexLook[] = "TCryptLib: decrypting error - not hexlook string";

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

private:
    void InitKeys();
    void EncryptBuf(qsizetype n);
    void DecryptBuf(qsizetype n);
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
    TLcgRandom FRandom;
};

} // namespace rudivi::registration
