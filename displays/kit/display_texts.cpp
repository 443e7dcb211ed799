/*
 * Cleans texts taken from pushes and composes the meeting title from the "SESSION" values by their
 * index.
 */
#include "displays/kit/display_texts.h"

#include "displays/kit/push_values.h"
#include "runtime/str_utils.h"

namespace rudivi::displays {

QString TrimPushedText(QStringView text)
{
    QString s = Trim(text);
    // Runs after Trim, so CR LF pairs inside the text go as well as those at its ends.
    s.remove(QStringLiteral("\r\n"));
    return s;
}

QString FirstBlankToLineFeed(QStringView text)
{
    QString s = text.toString();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    // Only the first blank is replaced; later blanks stay.
    if (blank >= 0)
        s[blank] = QLatin1Char('\n');
    return s;
}

QString CaptionLine(QStringView caption, int n)
{
    // Guards the index n - 1 against going negative for zero or negative n.
    if (n < 1)
        return {};
    const auto lines = caption.split(QLatin1Char('\n'));
    return n <= lines.size() ? lines[n - 1].toString() : QString();
}

} // namespace rudivi::displays

namespace rudivi::displays {

QString MeetingTitle(const link::TArrayOfVariant& session, bool showTest)
{
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    // The extraordinary flag wins, and the number at index 0 is then not used.
    QString title = PushBool(session, 1) ? QStringLiteral("Внеочередное ") + chamber
                                         : PushText(session, 0) + QStringLiteral("-е ") + chamber;
    if (PushBool(session, 2))
        title += QStringLiteral(" (продолжение)");
    if (showTest && PushBool(session, 3))
        title.prepend(QStringLiteral("ТЕСТ "));
    return title;
}

} // namespace rudivi::displays
