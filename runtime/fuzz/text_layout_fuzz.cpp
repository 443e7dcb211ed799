// Wraps arbitrary texts at arbitrary lengths (the first two bytes, signed) and
// cuts them at separators. Wrapping must end, and may only drop or add white
// space and line feeds: every other character keeps its place.
#include "runtime/text_layout.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString Visible(const QString& text)
{
    QString kept;
    for (QChar c : text)
        if (c.unicode() > 0x20)
            kept += c;
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int maxLen = static_cast<std::int16_t>(data[0] | (data[1] << 8)) % 300;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 2),
                                            static_cast<qsizetype>((size - 2) / 2));
    const QString wrapped = rudivi::WrapLines(text, maxLen);
    if (Visible(wrapped) != Visible(text))
        std::abort();

    const QString delim = text.left(1 + (size % 3));
    QString before, after;
    rudivi::SplitText(text, delim, before, after);
    rudivi::TextAfterLast(text, delim);
    return 0;
}
