#pragma once
// Inputs for the cipher's and the compressor's tests: random bytes (as good
// as incompressible) and text that repeats with variations.
#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace rudivi::registration::testing {

inline QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(n, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

inline QByteArray SampleText(qsizetype n)
{
    const QByteArray words = QStringLiteral("Заседание Высшей Палаты; регистрация депутатов, голосование 2026. ")
                                 .toUtf8();
    QByteArray text;
    for (int i = 0; text.size() < n; ++i)
        text += words.mid(i % 7, words.size() - i % 11) + QByteArray::number(i);
    return text.left(n);
}

} // namespace rudivi::registration::testing
