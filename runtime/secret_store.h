#pragma once
// Stored passwords: a password a settings file keeps is written in protected
// form, a libsodium secretbox under a key of the user's own (a key file of
// mode 0600 in the user's config folder). The protected form is marked, so a
// value without the mark is an older clear-text value and is read unchanged.
#include <QString>

#include <optional>

namespace rudivi {

class TSecretStore {
public:
    // The key file; by default the user's own.
    explicit TSecretStore(QString keyFile = DefaultKeyFile());

    // $XDG_CONFIG_HOME/rudivi/secret.key, or ~/.config/rudivi/secret.key.
    static QString DefaultKeyFile();
    // Whether a stored value carries the protected form's mark.
    static bool IsProtected(const QString& stored);

    // The protected form of a password, making the key file on first use.
    // Nothing when the key cannot be made or read (LastError says why).
    std::optional<QString> Protect(const QString& password);
    // The password a stored value holds: an unmarked value unchanged, a
    // protected one opened. Nothing when it cannot be opened (another user's
    // key, a damaged value); the value itself is never part of the error.
    std::optional<QString> Reveal(const QString& stored);

    QString LastError() const { return FLastError; }

private:
    bool LoadKey(unsigned char* key, bool create);
    QString FKeyFile;
    QString FLastError;
};

} // namespace rudivi
