#include "displays/kit/display_texts.h"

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

} // namespace rudivi::displays
