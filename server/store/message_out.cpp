/*
 * Maps fixed indices in the ModuleNames login table to the logins the stores send to, and sends
 * replication messages to the clone's login. Also converts dates and times into the replication
 * wire values.
 */
#include "server/store/message_out.h"

#include "link/panels.h"
#include "runtime/vocabulary.h"

namespace rudivi::server {

namespace {
constexpr int kMixer = 4;
constexpr int kChairman = 2;
constexpr int kBoardex = 3;
constexpr int kCall = 5;
constexpr int kHall = 8;
// Indices into ModuleNames; each must match the login table's order.
constexpr int kClone = 13;
} // namespace

QString LoginClone()
{
    return ModuleNames()[kClone];
}

QString LoginMixer()
{
    return ModuleNames()[kMixer];
}

QString LoginChairman()
{
    return ModuleNames()[kChairman];
}

QString LoginBoardex()
{
    return ModuleNames()[kBoardex];
}

QString LoginCall()
{
    return ModuleNames()[kCall];
}

QString LoginHall()
{
    return ModuleNames()[kHall];
}

bool SendMsgClone(TMessageOut& out, const QString& msg, const link::TArrayOfVariant& params)
{
    return out.OutMessage(LoginClone(), msg, params);
}

link::TVariant DateValue(const QDate& date)
{
    // Midnight makes the time part zero, so the value is the whole day count.
    return link::TVariant::DateTime(link::DateTimeToValue(QDateTime(date, QTime(0, 0))));
}

link::TVariant TimeValue(const QTime& time)
{
    // Fixing the date at the zero day makes the value only the fraction of the day; for example,
    // 12:00 gives 0.5.
    return link::TVariant::DateTime(link::DateTimeToValue(QDateTime(QDate(1899, 12, 30), time)));
}

} // namespace rudivi::server
