/*
 * Encodes a text's UTF-8 bytes as a QR code at level M. Version 0 lets libqrencode pick the
 * smallest symbol that fits. The symbol is copied into a square, row-by-row dark/light vector.
 */
#include "controls/reportlayer/report_qr.h"

#include "controls/reportlayer/report_error.h"
#include "controls/reportlayer/report_template.h"

#include <qrencode.h>

#include <memory>

namespace rudivi::report {

TQrModules EncodeQr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Text over the byte limit is refused before the encoder is called.
    if (bytes.size() > kMaxQrBytes)
        throw EReportError(QStringLiteral("текст QR-кода длиннее %1 байт").arg(kMaxQrBytes));
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        throw EReportError(QStringLiteral("QR-код не построен"));
    TQrModules out;
    out.count = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    // In libqrencode's output, bit 0 of each byte marks a dark module. The other bits are the
    // library's own flags and are dropped.
    for (size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = code->data[i] & 1;
    return out;
}

} // namespace rudivi::report
