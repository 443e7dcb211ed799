/*
 * Holds the guest-pass cipher for the prints. BeginPrint reloads the keys and clears the refusal.
 * The report then calls Crypt for each text, which checks it with PassRefusal before encrypting.
 */
#include "registration/invite/invite_crypt.h"

#include "registration/invite/pass_check.h"

namespace rudivi::invite {

TInviteCrypt::TInviteCrypt(QString keyFile) : FKeyFile(std::move(keyFile))
{
    Reload();
}

bool TInviteCrypt::Reload()
{
    QString error;
    const std::optional<registration::TPassKeys> keys = registration::ReadPassKeys(FKeyFile, error);
    FKeyError = error;
    // A failed read drops the previous cipher, so keys removed from the file stop printing.
    FCrypt = keys ? std::make_unique<registration::TCryptLib>(*keys) : nullptr;
    return Ready();
}

bool TInviteCrypt::BeginPrint(const std::optional<TGuestRecord>& guest)
{
    FGuest = guest;
    FRefusal.clear();
    return Reload();
}

QByteArray TInviteCrypt::Crypt(const QString& text)
{
    if (!FCrypt)
        throw registration::ECryptLib(FKeyError);
    if (const QString refusal = PassRefusal(text, FGuest ? &*FGuest : nullptr); !refusal.isEmpty()) {
        if (FRefusal.isEmpty())
            FRefusal = refusal;
        return {};
    }
    return FCrypt->EncryptStr(text);
}

} // namespace rudivi::invite
