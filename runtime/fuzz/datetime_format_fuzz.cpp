// Formats with arbitrary format texts (a settings file may hold one) and reads
// arbitrary date and time texts, also under arbitrary short and long formats.
// Nothing may crash, hang or leak; what the short date format writes of a date
// reads back as that date.
#include "runtime/datetime_format.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = all.indexOf(u'\x01');
    const QString format = cut < 0 ? all : all.left(cut);
    const QString text = cut < 0 ? all : all.mid(cut + 1);

    using namespace rudivi;
    TFormatSettings settings = DefaultFormatSettings();
    const QDateTime when(QDate(2026, 3, 8), QTime(15, 4, 5, 6));
    FormatDateTime(format, when, settings);
    FormatDateTime(format, static_cast<double>(size) * 1234.567 - 50000.0, settings);

    TryStrToDate(text, settings);
    TryStrToTime(text, settings);
    TryStrToDateTime(text, settings);

    settings.ShortDateFormat = format;
    settings.LongTimeFormat = text;
    TryStrToDateTime(all, settings);
    FormatDateTime(u"c t tt ddddd dddddd", when, settings);

    SetRussianFormat();
    const TFormatSettings russian = FormatSettings();
    const QString written = DateToStr(when.date(), russian);
    if (TryStrToDate(written, russian) != when.date())
        std::abort();
    return 0;
}
