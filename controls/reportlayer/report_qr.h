#pragma once
// QR codes by libqrencode: the modules of a text's code (UTF-8 bytes,
// error correction level M).
#include <QString>

#include <cstdint>
#include <vector>

namespace rudivi::report {

struct TQrModules {
    int count = 0; // modules per side
    std::vector<uint8_t> dark; // row by row, 1 dark
};

// Throws EReportError when the text does not fit in a code.
TQrModules EncodeQr(const QString& text);

} // namespace rudivi::report
