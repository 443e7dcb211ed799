/*
 * Turns script lines into calls on a TWsClient. Run splits a line into words, skips blank lines
 * and # comments, and dispatches on the first word; login, send and wait have their own methods.
 * All output goes through the Sink: replies are written by Send, and pushes come through the hook
 * the constructor installs on the client. The header of the last send is kept so a later expect
 * line can check it. Each failure returns false with a message in `error`.
 */
#include "testing/wsclient/ws_script.h"

#include "testing/wsclient/ws_values.h"

#include <thread>

namespace rudivi::testing {

namespace {

// The typed values among `words` from `first` on; false naming the bad word.
bool ParseValues(const QStringList& words, qsizetype first, link::TArrayOfVariant& values, QString& error)
{
    // Values are appended in order; the first bad word stops parsing, and callers then return
    // without using the partial list.
    for (qsizetype i = first; i < words.size(); ++i) {
        const auto value = ParseValue(words[i]);
        if (!value) {
            error = QStringLiteral("not a typed value: %1").arg(words[i]);
            return false;
        }
        values << *value;
    }
    return true;
}

bool Millis(const QString& word, int& ms, QString& error)
{
    bool ok = false;
    // A failed parse or a negative number sets the error. "250" gives 250, while "-5" and "x" are
    // refused.
    ms = word.toInt(&ok);
    if (!ok || ms < 0)
        error = QStringLiteral("not a time: %1").arg(word);
    return ok && ms >= 0;
}

} // namespace

TWsScript::TWsScript(TWsClient& client, Sink out) : FClient(client), FOut(std::move(out))
{
    // The hook runs on whichever thread delivered the push, possibly the pinger, hence the sink's
    // threading requirement.
    FClient.SetOnPush([this](const TWsPush& push) { FOut(QStringLiteral("push ") + FormatMessage(push.Verb, push.Values)); });
}

bool TWsScript::Run(const QString& line, QString& error)
{
    const auto split = SplitWords(line);
    if (!split) {
        error = QStringLiteral("a quote is not closed");
        return false;
    }
    const QStringList& words = *split;
    // A blank line or a first word starting with # succeeds without touching the client.
    if (words.isEmpty() || words[0].startsWith(QLatin1Char('#')))
        return true;
    const QString& command = words[0];
    int ms = 0;
    if (command == QLatin1String("login"))
        return LogIn(words, error);
    if (command == QLatin1String("send"))
        return Send(words, error);
    if (command == QLatin1String("wait"))
        return Wait(words, error);
    // Compares only against the most recent send's header; before any send, or after an unanswered
    // one, that header is empty.
    if (command == QLatin1String("expect") && words.size() == 2) {
        if (FLastHeader == words[1])
            return true;
        error = QStringLiteral("the reply was \"%1\"").arg(FLastHeader);
        return false;
    }
    if (command == QLatin1String("ping") && words.size() == 1) {
        if (FClient.PingNow())
            return true;
        error = QStringLiteral("the ping was not answered");
        return false;
    }
    // 0 stops the pinger and any positive value starts or restarts it. When Millis fails, its
    // error stays set and the line falls through to the end.
    if (command == QLatin1String("pinging") && words.size() == 2 && Millis(words[1], ms, error)) {
        if (ms > 0)
            FClient.StartPinging(ms);
        else
            FClient.StopPinging();
        return true;
    }
    if (command == QLatin1String("sleep") && words.size() == 2 && Millis(words[1], ms, error)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    if (command == QLatin1String("logoff") && words.size() == 1) {
        FClient.LogOff();
        return true;
    }
    // Keeps a more specific message already set by Millis, such as "not a time: x", over the
    // generic one.
    if (error.isEmpty())
        error = QStringLiteral("unknown command or wrong arguments");
    return false;
}

bool TWsScript::LogIn(const QStringList& words, QString& error)
{
    link::TArrayOfVariant extra;
    if (words.size() < 2) {
        error = QStringLiteral("login needs a login");
        return false;
    }
    // Words after the login are typed values sent with it; a bad one aborts before any connection
    // is made.
    if (!ParseValues(words, 2, extra, error))
        return false;
    if (FClient.LogIn(words[1], extra)) {
        FOut(QStringLiteral("logged in as ") + words[1]);
        return true;
    }
    error = QStringLiteral("login %1 refused: %2").arg(words[1], FClient.Link().LastErrorDesc());
    return false;
}

bool TWsScript::Send(const QStringList& words, QString& error)
{
    link::TArrayOfVariant values;
    if (words.size() < 2) {
        error = QStringLiteral("send needs a verb");
        return false;
    }
    if (!ParseValues(words, 2, values, error))
        return false;
    const TWsReply reply = FClient.Send(words[1], values);
    // A send line succeeds even when no reply came; only a following expect turns that into a
    // failure.
    FLastHeader = reply.Header;
    FOut(reply.Header.isEmpty() ? QStringLiteral("reply none")
                                : QStringLiteral("reply ") + FormatMessage(reply.Header, reply.Values));
    return true;
}

bool TWsScript::Wait(const QStringList& words, QString& error)
{
    // Defaults to 30 s. The optional third word goes through Millis, so it must be a non-negative
    // integer, even though it is used as seconds.
    int seconds = 30;
    // Accepts two or three words; when Millis rejected the time, its own message is kept.
    if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && !Millis(words[2], seconds, error))) {
        if (error.isEmpty())
            error = QStringLiteral("wait needs a verb");
        return false;
    }
    if (FClient.WaitForPush(words[1], std::chrono::seconds(seconds)))
        return true;
    error = QStringLiteral("no push %1 within %2 s").arg(words[1]).arg(seconds);
    return false;
}

} // namespace rudivi::testing
