#pragma once
// The guest-pass cipher's errors: ECryptLib with the component's fixed texts,
// and EInOutError for a file that cannot be opened, read or written.
#include <QString>

#include <stdexcept>

namespace rudivi::registration {

class ECryptLib : public std::runtime_error {
public:
    explicit ECryptLib(const char* message) : std::runtime_error(message) {}
    explicit ECryptLib(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

inline constexpr char kPasswordTooLong[] = "TCryptLib.Password is too long";
inline constexpr char kMultKeyTooBig[] = "TCryptLib.MultKey is too big";
inline constexpr char kAddKeyTooBig[] = "TCryptLib.AddKey is too big";
inline constexpr char kEncryptingTooLong[] = "TCryptLib: Encrypting string too long";
inline constexpr char kDecryptingTooLong[] = "TCryptLib: Decrypting string too long";
inline constexpr char kNotHexLook[] = "TCryptLib: decrypting error - not hexlook string";
inline constexpr char kLzhInitError[] = "TCryptLib: LZH init error";

} // namespace rudivi::registration
