#pragma once
// Key files for tests: written with mode 0600 into a folder of the test's own.
#include "registration/cipher/pass_keys.h"

#include <QFile>
#include <QString>

namespace rudivi::registration::testing {

inline TPassKeys SampleKeys(const QString& password = QStringLiteral("314159"))
{
    TPassKeys keys;
    keys.ByteBound = 241;
    keys.MaskBound = 200000003;
    keys.MaskStep = 1234567891;
    keys.MaskModulus = 2000000011;
    keys.Password = password;
    keys.AddKey = 271828;
    keys.MultKey = 16180;
    return keys;
}

// Writes text as a key file with the given mode.
inline bool WriteKeyText(const QString& fileName, const QByteArray& text,
                         QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile::remove(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return QFile::setPermissions(fileName, mode);
}

inline QByteArray KeyText(const TPassKeys& keys)
{
    return QStringLiteral("ByteBound=%1\nMaskBound=%2\nMaskStep=%3\nMaskModulus=%4\nPassword=%5\nAddKey=%6\n"
                          "MultKey=%7\n")
        .arg(keys.ByteBound)
        .arg(keys.MaskBound)
        .arg(keys.MaskStep)
        .arg(keys.MaskModulus)
        .arg(keys.Password)
        .arg(keys.AddKey)
        .arg(keys.MultKey)
        .toUtf8();
}

} // namespace rudivi::registration::testing
