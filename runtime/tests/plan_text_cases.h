// Plan texts for every reader of the hall plan (the Server, the displays,
// the Mixer, the Editor): a plan of two seats with every line end a file
// may have, and hostile ones each reader must refuse, naming the key.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace rudivi::testing {

struct TPlanTextCase {
    const char* what;
    QString text;
    // Empty: the plan reads, with two seats; otherwise a part of the refusal.
    QString refusedKey;
};

// Two seats: seat 0 at (10,10)-(50,40) with microphone 7 and console
// 10.77.0.100, seat 1 at (100,100)-(140,130) named "Трибуна".
inline QStringList TwoSeatPlanLines()
{
    return {QStringLiteral("[Места]"), QStringLiteral("Количество=2"),
            QStringLiteral("X-0-0=10"), QStringLiteral("Y-0-0=10"), QStringLiteral("X-0-1=50"),
            QStringLiteral("Y-0-1=10"), QStringLiteral("X-0-2=50"), QStringLiteral("Y-0-2=40"),
            QStringLiteral("X-0-3=10"), QStringLiteral("Y-0-3=40"), QStringLiteral("M-0=7"),
            QStringLiteral("R-0=Место 1"), QStringLiteral("A-0=10.77.0.100"),
            QStringLiteral("X-1-0=100"), QStringLiteral("Y-1-0=100"), QStringLiteral("X-1-1=140"),
            QStringLiteral("Y-1-1=100"), QStringLiteral("X-1-2=140"), QStringLiteral("Y-1-2=130"),
            QStringLiteral("X-1-3=100"), QStringLiteral("Y-1-3=130"), QStringLiteral("M-1=0"),
            QStringLiteral("R-1=Трибуна"), QStringLiteral("A-1=10.77.0.101"),
            QStringLiteral("[Зал]"), QStringLiteral("Трибуна=1"), QStringLiteral("Председатель=0")};
}

inline std::vector<TPlanTextCase> PlanTextCases()
{
    const QStringList lines = TwoSeatPlanLines();
    const QString crlf = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QString head = QStringLiteral("[Места]\r\nКоличество=2\r\n");
    return {
        {"CR LF line ends", crlf, {}},
        {"LF line ends", lines.join(u'\n') + u'\n', {}},
        {"LF and no end to the last line", lines.join(u'\n'), {}},
        {"CR LF and no end to the last line", lines.join(QStringLiteral("\r\n")), {}},
        {"a corner past 32 bits", QString(crlf).replace(QStringLiteral("X-0-1=50"), QStringLiteral("X-0-1=2147483657")),
         QStringLiteral("X-0-1=")},
        {"a negative count", QString(crlf).replace(QStringLiteral("Количество=2"), QStringLiteral("Количество=-3")),
         QStringLiteral("Количество=-3")},
        {"a text cut after a key", head + QStringLiteral("X-0-0=10\r\nX-0-1="), QStringLiteral("X-0-1=")},
        {"a text cut inside a number", head + QStringLiteral("M-1=1x"), QStringLiteral("M-1=")},
        {"a line past its bound",
         QString(crlf).replace(QStringLiteral("R-0=Место 1"), QStringLiteral("R-0=") + QString(70000, u'x')),
         QStringLiteral("Read error MyINI in line")},
    };
}

} // namespace rudivi::testing
