#pragma once
// A plain one-colour PNG picture as the bytes a file or a database row holds.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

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

} // namespace rudivi::server::testing
