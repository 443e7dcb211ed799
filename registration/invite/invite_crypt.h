#pragma once
// The report function `Crypt` of Invite's invitation: the guest-pass cipher
// with the installation's keys, read from the key file for every print (a
// file made or mended while Invite runs is taken at the next print). A text
// that the door could not read back as the guest's pass is refused, with
// what to change, and the invitation is not printed.
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/pass_keys.h"
#include "registration/cipher/pass_text.h"
#include "registration/invite/invite_db.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace rudivi::invite {

using registration::kMaxPassBytes;

// The function's declaration, category and description as the designer lists them.
inline const QString kCryptDeclaration = QStringLiteral("function Crypt(s: String): String");
inline const QString kCryptCategory = QStringLiteral("My functions");
inline const QString kCryptDescription = QStringLiteral("Шифрует строку");

class TInviteCrypt {
public:
    // Reads the key file once at once: Ready() and KeyError() tell the start.
    explicit TInviteCrypt(QString keyFile);

    // The key file read again: its keys from now on, or none with the reason.
    bool Reload();
    // Without valid keys there is nothing to print.
    bool Ready() const { return FCrypt != nullptr; }
    QString KeyError() const { return FKeyError; }

    // A new print of the guest (or of no guest): the key file read again,
    // the last print's refusal forgotten. False when there are no keys.
    bool BeginPrint(const std::optional<TGuestRecord>& guest);
    // Why this print's pass cannot be read at the door; empty when it can.
    QString Refusal() const { return FRefusal; }

    // EncryptStr of a text Guest reads back as the guest's pass. Any other
    // text is not enciphered: the refusal is kept (the first one of the
    // print) and nothing returned. Without keys ECryptLib is raised.
    QByteArray Crypt(const QString& text);

private:
    QString FKeyFile;
    std::unique_ptr<registration::TCryptLib> FCrypt;
    QString FKeyError;
    std::optional<TGuestRecord> FGuest;
    QString FRefusal;
};

} // namespace rudivi::invite
