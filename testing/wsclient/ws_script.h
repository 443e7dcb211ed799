#pragma once
// The scripted workstation's script: one command a line.
//   login LOGIN [VALUE...]    connect and log in (values after the login)
//   send VERB [VALUE...]      one exchange; prints "reply HEADER VALUE..."
//                             ("reply none" when no reply came)
//   expect HEADER             the last reply's header must be HEADER
//   ping                      one "PING"; the pushes it brings are printed
//   pinging MS                ping every MS from now on (0 stops)
//   wait VERB [SECONDS]       until a push VERB has come (30 s unless given)
//   sleep MS
//   logoff
//   # a comment
// VALUE is a typed word as testing/wsclient/ws_values.h reads it; every push
// is printed as it arrives: "push VERB VALUE...".
#include <QString>

#include <functional>

#include "testing/wsclient/ws_client.h"

namespace rudivi::testing {

class TWsScript {
public:
    using Sink = std::function<void(const QString& line)>;

    // Prints through `out` (from the pinging thread too: the sink must be
    // safe to call from there).
    TWsScript(TWsClient& client, Sink out);

    // Runs one line; false with `error` set when it is not valid or failed.
    bool Run(const QString& line, QString& error);

private:
    bool Send(const QStringList& words, QString& error);
    bool LogIn(const QStringList& words, QString& error);
    bool Wait(const QStringList& words, QString& error);

    TWsClient& FClient;
    Sink FOut;
    QString FLastHeader;
};

} // namespace rudivi::testing
