#pragma once
// A plain one-colour PNG picture as the bytes a file or a database row holds.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

namespace rudivi::server::testing {

inline QByteArray PngPicture(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes such a picture to the file; false when it cannot be written.
inline bool WritePngFile(const QString& path, int width, int height, const QColor& colour)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(PngPicture(width, height, colour)) > 0;
}

} // namespace rudivi::server::testing
