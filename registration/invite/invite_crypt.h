#pragma once
// The report function `Crypt` of Invite's invitation: the guest-pass cipher
// with the installation's keys. A text whose pass could not fit the door's
// scanner line (more than 127 UTF-8 bytes) is still enciphered, with one
// warning per print.
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/pass_keys.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace rudivi::invite {

// The most UTF-8 bytes of a pass text that Guest can read: its digits and
// the scanner's CR LF must fit a 256-byte line.
inline constexpr qsizetype kMaxPassBytes = 127;

inline const QString kPassTooLong = QStringLiteral(
    "Текст пропуска длиннее 127 байт: у входа сканер его не прочтёт. Сократите данные гостя.");

// The function's declaration, category and description as the designer lists them.
inline const QString kCryptDeclaration = QStringLiteral("function Crypt(s: String): String");
inline const QString kCryptCategory = QStringLiteral("My functions");
inline const QString kCryptDescription = QStringLiteral("Шифрует строку");

class TInviteCrypt {
public:
    // keys: the installation's keys, or nothing with the reason in keyError.
    TInviteCrypt(std::optional<registration::TPassKeys> keys, QString keyError);

    // Without valid keys there is nothing to print.
    bool Ready() const { return FCrypt != nullptr; }
    QString KeyError() const { return FKeyError; }

    // A new print: the long-text warning may be shown again.
    void BeginPrint() { FWarned = false; }
    bool Warned() const { return FWarned; }

    // EncryptStr of the text; the cipher's errors are raised (ECryptLib).
    // A text over kMaxPassBytes warns through the questions interface once
    // per print and still returns its digits.
    QByteArray Crypt(const QString& text);

private:
    std::unique_ptr<registration::TCryptLib> FCrypt;
    QString FKeyError;
    bool FWarned = false;
};

} // namespace rudivi::invite
