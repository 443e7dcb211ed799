/*
 * Checks and stores the password and keys, derives per-run key state and runs the byte cipher
 * behind EncryptStr and DecryptStr. InitKeys must come before each run: it cuts the password's
 * CP1251 bytes into three little-endian words, draws a fresh Salt, fills CrcArr from generators
 * seeded with two of the words and reseeds with the third. After that every draw follows from the
 * password and constants alone. EncryptBytes and DecryptBytes draw the same values in the same
 * order, so a decipherment must replay exactly the calls its encipherment made after InitKeys.
 */
#include "registration/cipher/crypt_lib.h"

#include "runtime/cp1251.h"

#include <algorithm>

namespace rudivi::registration {

namespace {

constexpr std::uint32_t kSaltBound = 4294967294u;
const char kHexDigits[] = "0123456789ABCDEF";

// Bytes from..from+3 of the password as a little-endian word; missing bytes 0.
std::uint32_t KeyWord(const QByteArray& password, qsizetype from)
{
    // Example: password "ABCDE" from 4 gives 0x45, the byte 'E' alone.
    std::uint32_t word = 0;
    for (qsizetype i = 0; i < 4 && from + i < password.size(); ++i)
        word |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(password[from + i])) << (8 * i);
    return word;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

TCryptLib::TCryptLib(const TPassKeys& keys)
    : FByteBound(static_cast<std::uint32_t>(keys.ByteBound)),
      FMaskBound(static_cast<std::uint32_t>(keys.MaskBound)),
      FMaskStep(keys.MaskStep),
      FMaskModulus(keys.MaskModulus)
{
    // A non-empty problem text rejects the keys before any password or key is stored; the setters
    // below may still throw.
    if (!CheckPassKeys(keys).isEmpty())
        throw ECryptLib("TCryptLib: the key file's values are out of range");
    SetPassword(keys.Password);
    SetAddKey(keys.AddKey);
    SetMultKey(keys.MultKey);
}

void TCryptLib::SetPassword(const QString& password)
{
    if (ToCp1251(password).size() > kMaxPasswordLength) {
        FPassword.clear();
        throw ECryptLib(kPasswordTooLong);
    }
    FPassword = password;
}

void TCryptLib::SetAddKey(std::int32_t key)
{
    if (key == 0 || key == -1) {
        FC2 = 1;
        throw ECryptLib(kAddKeyTooBig);
    }
    FC2 = key;
}

void TCryptLib::SetMultKey(std::int32_t key)
{
    if (key == 0 || key == -1) {
        FC1 = 1;
        throw ECryptLib(kMultKeyTooBig);
    }
    FC1 = key;
}

void TCryptLib::InitKeys()
{
    const QByteArray password = ToCp1251(FPassword);
    // Words come from bytes 8, 4 and 0, and shorter passwords leave the higher ones 0. Example: a
    // 6-byte password gives FIntKey 0, FBKey from bytes 4..5 and FKey from bytes 0..3.
    FIntKey = password.size() >= 8 ? KeyWord(password, 8) : 0;
    FBKey = password.size() >= 4 ? KeyWord(password, 4) : 0;
    FKey = password.isEmpty() ? 0 : KeyWord(password, 0);
    // Salt comes from a randomized generator and so changes on each call; the reseeding below
    // keeps it out of the keystream.
    FRandom.Randomize();
    Salt = FRandom.Below(kSaltBound);
    // CrcArr depends only on the password and FByteBound, since FBKey and FIntKey are still the
    // raw password words here.
    FRandom.SetSeed(FBKey);
    for (int i = 0; i < 8; ++i)
        CrcArr[i] = static_cast<std::uint8_t>(FRandom.Below(FByteBound));
    FRandom.SetSeed(FIntKey);
    for (int i = 8; i < 16; ++i)
        CrcArr[i] = static_cast<std::uint8_t>(FRandom.Below(FByteBound));
    FRandom.SetSeed(FKey);
}

// Example: MArr 0x12345678 at position 2 gives 0x34.
std::uint8_t TCryptLib::MaskByte(int position) const
{
    // Position 1 takes bits 24..31, 2 bits 16..23, 3 bits 8..15, 4 bits 0..7.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(MArr) >> (8 * (4 - position)));
}

void TCryptLib::StepMask()
{
    // Unsigned addition avoids signed overflow; the signed remainder may leave MArr negative.
    const auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(MArr) + static_cast<std::uint32_t>(FMaskStep));
    MArr = sum % FMaskModulus; // the modulus is never 0 or -1
}

void TCryptLib::AdvanceBKey(std::uint8_t c)
{
    // FBKey takes the byte before its mask, wrapping modulo 2^32, so each byte's keystream depends
    // on every earlier byte; DecryptBytes feeds in the same value.
    FBKey = (FBKey + c) * static_cast<std::uint32_t>(FC1) + static_cast<std::uint32_t>(FC2);
}

void TCryptLib::EncryptBytes(std::uint8_t* data, qsizetype n)
{
    // Each call starts its own mask, so each buffer passed in is a separate unit that the other
    // side must split the same way.
    MArr = static_cast<std::int32_t>(FRandom.Below(FMaskBound) ^ FIntKey);
    int position = 1;
    for (qsizetype k = 0; k < n; ++k) {
        const auto r = static_cast<std::uint8_t>(FRandom.Below(FByteBound));
        const auto c = static_cast<std::uint8_t>(data[k] ^ r ^ static_cast<std::uint8_t>(FBKey >> 8));
        AdvanceBKey(c);
        data[k] = c ^ MaskByte(position);
        if (++position > 4) {
            StepMask();
            position = 1;
        }
    }
}

void TCryptLib::DecryptBytes(std::uint8_t* data, qsizetype n)
{
    MArr = static_cast<std::int32_t>(FRandom.Below(FMaskBound) ^ FIntKey);
    int position = 1;
    for (qsizetype k = 0; k < n; ++k) {
        // The mask comes off first here, but the generator draws still match EncryptBytes one for
        // one, since StepMask draws nothing.
        const auto c = static_cast<std::uint8_t>(data[k] ^ MaskByte(position));
        if (++position > 4) {
            StepMask();
            position = 1;
        }
        const auto r = static_cast<std::uint8_t>(FRandom.Below(FByteBound));
        data[k] = c ^ r ^ static_cast<std::uint8_t>(FBKey >> 8);
        AdvanceBKey(c);
    }
}

void TCryptLib::EncryptBuf(qsizetype n)
{
    EncryptBytes(Fbuf.data(), n);
}

void TCryptLib::DecryptBuf(qsizetype n)
{
    DecryptBytes(Fbuf.data(), n);
}

void TCryptLib::EncryptCrcArr()
{
    EncryptBytes(CrcArr.data(), static_cast<qsizetype>(CrcArr.size()));
}

std::uint32_t TCryptLib::CrcArrCheck() const
{
    return CrcUpdate(0, QByteArrayView(reinterpret_cast<const char*>(CrcArr.data()),
                                       static_cast<qsizetype>(CrcArr.size())));
}

QByteArray TCryptLib::EncryptStr(const QString& strToEncrypt)
{
    const QByteArray bytes = strToEncrypt.toUtf8();
    // Checked before InitKeys, so a too-long text leaves the key state as it was.
    if (bytes.size() > kBufferSize)
        throw ECryptLib(kEncryptingTooLong);
    InitKeys();
    std::copy(bytes.begin(), bytes.end(), Fbuf.begin());
    EncryptBuf(bytes.size());
    QByteArray digits(bytes.size() * 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        digits[2 * k] = kHexDigits[Fbuf[k] >> 4];
        digits[2 * k + 1] = kHexDigits[Fbuf[k] & 0x0F];
    }
    return digits;
}

QString TCryptLib::DecryptStr(QByteArrayView strToDecrypt)
{
    // Example: 5 characters give 2 bytes and the fifth is ignored; at most 32768 bytes reach Fbuf.
    if (strToDecrypt.size() > kMaxDecryptLength)
        throw ECryptLib(kDecryptingTooLong);
    InitKeys();
    const qsizetype n = strToDecrypt.size() / 2;
    for (qsizetype k = 0; k < n; ++k) {
        const int high = HexValue(strToDecrypt[2 * k]);
        const int low = HexValue(strToDecrypt[2 * k + 1]);
        if (high < 0 || low < 0)
            throw ECryptLib(kNotHexLook);
        Fbuf[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    DecryptBuf(n);
    return QString::fromUtf8(reinterpret_cast<const char*>(Fbuf.data()), n);
}

} // namespace rudivi::registration
