#include "displays/kit/display_texts.h"

#include "displays/kit/push_values.h"
#include "runtime/str_utils.h"

namespace rudivi::displays {

QString TrimPushedText(QStringView text)
{
    QString s = Trim(text);
    s.remove(QStringLiteral("\r\n"));
    return s;
}

QString FirstBlankToLineFeed(QStringView text)
{
    QString s = text.toString();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        s[blank] = QLatin1Char('\n');
    return s;
}

QString CaptionLine(QStringView caption, int n)
{
    if (n < 1)
        return {};
    const auto lines = caption.split(QLatin1Char('\n'));
    return n <= lines.size() ? lines[n - 1].toString() : QString();
}

QString SessionTitle(const link::TArrayOfVariant& values, bool withTest)
{
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    QString title = PushBool(values, 1) ? QStringLiteral("Внеочередное ") + chamber
                                        : QString::number(PushInt(values, 0)) + QStringLiteral("-е ") + chamber;
    if (PushBool(values, 2))
        title += QStringLiteral(" (продолжение)");
    return withTest && PushBool(values, 3) ? QStringLiteral("ТЕСТ ") + title : title;
}

} // namespace rudivi::displays
