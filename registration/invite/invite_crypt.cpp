#include "registration/invite/invite_crypt.h"

#include "runtime/questions.h"
#include "runtime/runlog.h"

namespace rudivi::invite {

TInviteCrypt::TInviteCrypt(std::optional<registration::TPassKeys> keys, QString keyError)
    : FKeyError(std::move(keyError))
{
    if (keys)
        FCrypt = std::make_unique<registration::TCryptLib>(*keys);
}

QByteArray TInviteCrypt::Crypt(const QString& text)
{
    if (!FCrypt)
        throw registration::ECryptLib("TCryptLib: no installation keys");
    const QByteArray digits = FCrypt->EncryptStr(text);
    if (digits.size() / 2 > kMaxPassBytes && !FWarned) {
        FWarned = true;
        WriteLog(kPassTooLong);
        ShowMessage(kPassTooLong, TMsgKind::Warning);
    }
    return digits;
}

} // namespace rudivi::invite
