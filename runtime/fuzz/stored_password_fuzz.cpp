// Reads arbitrary stored password values, as a settings file may hold them
// (with the protected form's mark in front and without). Nothing may crash or
// leak; a value this key protected reads back as its password.
#include "runtime/secret_store.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <stdlib.h>


namespace {

// A key folder of the run's own, removed when the run ends.
std::string& KeyFolder()
{
    static std::string folder;
    return folder;
}

void RemoveKeyFolder() { QDir(QString::fromStdString(KeyFolder())).removeRecursively(); }

rudivi::TSecretStore& Store()
{
    static const std::string folder = [] {
        char name[] = "/tmp/rudivi-fuzz-key.XXXXXX";
        const char* made = mkdtemp(name);
        if (!made)
            std::abort();
        KeyFolder() = made;
        std::atexit(RemoveKeyFolder);
        return std::string(made);
    }();
    static rudivi::TSecretStore store(QString::fromStdString(folder) + QStringLiteral("/secret.key"));
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto& store = Store();
    store.Reveal(text);
    store.Reveal(QStringLiteral("$rdv1$") + text);
    store.Reveal(QStringLiteral("$rdv1$") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data),
                                                                            static_cast<qsizetype>(size)).toBase64()));
    if (size < 64) {
        const auto stored = store.Protect(text);
        if (!stored || store.Reveal(*stored) != text)
            std::abort();
    }
    return 0;
}
