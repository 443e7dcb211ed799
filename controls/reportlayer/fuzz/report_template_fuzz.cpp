// Arbitrary bytes as a template: the parser either gives a template or an
// error with a place; it never crashes, loops or runs out of stack.
#include "controls/reportlayer/report_template.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        rudivi::report::ParseTemplate(QStringLiteral("report \"f\"\n") + text);
    } catch (const rudivi::report::EReportError&) {
    }
    try {
        rudivi::report::ParseTemplate(text);
    } catch (const rudivi::report::EReportError&) {
    }
    return 0;
}
