#pragma once
// Where the Server's pushes and replication messages go: the link's
// per-login queues (TTCPserver::OutMessage implements this). A message is
// queued for every connection logged in with the login and collected by that
// workstation's next "PING".
#include "link/message.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace rudivi::server {

class TMessageOut {
public:
    virtual ~TMessageOut() = default;
    // False when a full queue dropped its oldest message.
    virtual bool OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params) = 0;
};

// The logins of the login table that the stores push to.
QString LoginClone();    // "Clone"
QString LoginMixer();    // "Mixer"
QString LoginChairman(); // "Chairman"
QString LoginBoardex();  // "Boardex"
QString LoginCall();     // "Call"
QString LoginHall();     // "Hall"

// The replication message to every Server logged in as "Clone".
bool SendMsgClone(TMessageOut& out, const QString& msg, const link::TArrayOfVariant& params);

// The date and time values of replication: whole days since 1899-12-30 for a
// date, the fraction of a day for a time (type code 0x0007 both).
link::TVariant DateValue(const QDate& date);
link::TVariant TimeValue(const QTime& time);

} // namespace rudivi::server
