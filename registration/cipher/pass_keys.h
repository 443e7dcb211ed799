#pragma once
// The installation's key file for guest passes: the cipher's four constants,
// its password and its two keys. Invite and Guest read the same file (it is
// copied to the door's computer); PassKeys makes it with random values. The
// file is text, one "Name=Value" per line (UTF-8), and must be readable by
// its owner alone (mode 0600). No value ever appears in an error text.
#include <QString>

#include <cstdint>
#include <optional>

namespace rudivi::registration {

struct TPassKeys {
    std::int32_t ByteBound = 0;   // each data byte's draw is below it: 1..256
    std::int32_t MaskBound = 0;   // the mask's draw is below it: 1..2^28-1
    std::int32_t MaskStep = 0;    // added to the mask after every fourth byte
    std::int32_t MaskModulus = 0; // the mask's signed remainder: not 0 or -1
    QString Password;             // at most 24 characters of Windows-1251
    std::int32_t AddKey = 0;      // not 0 or -1
    std::int32_t MultKey = 0;     // not 0 or -1
};

inline constexpr std::int32_t kMaxByteBound = 256;
inline constexpr std::int32_t kMaxMaskBound = (1 << 28) - 1;
inline constexpr int kMaxPasswordLength = 24;

// The key file's name beside the programs.
inline constexpr char kPassKeysFileName[] = "passes.key";
// The key file beside the running program.
QString DefaultPassKeysFile();

// Empty when every value lies in its range; otherwise the reason, naming the
// value's name but never the value.
QString CheckPassKeys(const TPassKeys& keys);

// Reads and checks the key file. Nothing, with the reason in `error`, when it
// is missing, not a plain file, readable or writable by others than its
// owner, malformed, or a value is missing or out of range.
std::optional<TPassKeys> ReadPassKeys(const QString& fileName, QString& error);

// Writes a new key file with mode 0600; an existing file is never replaced.
bool WritePassKeys(const QString& fileName, const TPassKeys& keys, QString& error);

// Fresh random values: byte bound 200..256, mask bound 2^27..2^28-1, step and
// modulus any 32-bit value but 0 and -1, a password of 6 decimal digits, a
// 6-digit AddKey and a 5-digit MultKey.
TPassKeys MakePassKeys();

} // namespace rudivi::registration
