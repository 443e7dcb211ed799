/*
 * Runs each of Agenda's exchanges with the Server on a connection of its own. A TExchange connects
 * and logs in when it is built and calls Disconnect when it goes out of scope, so every return
 * path of the four functions disconnects. A failed connect ends the function before any verb is
 * sent. Verbs that only need confirming go through Confirmed, while LoadTexts reads each reply's
 * header itself.
 */
#include "tools/agenda/agenda_exchange.h"

#include "link/tcp_client.h"

namespace rudivi::agenda {

namespace {

using link::TTCPclient;
using link::TVariant;

// One connection for one exchange; disconnected when it goes.
class TExchange {
public:
    // FConnected keeps Connect's result. The destructor calls Disconnect whether or not that
    // succeeded, so callers check Connected() before they use Client().
    explicit TExchange(const TServerAddress& server) : FClient(server.address, server.port)
    {
        FClient.SetReadTimeout(server.readTimeoutMs);
        FConnected = FClient.Connect(QString::fromLatin1(kAgendaLogin));
    }
    ~TExchange() { FClient.Disconnect(); }
    TExchange(const TExchange&) = delete;
    TExchange& operator=(const TExchange&) = delete;

    bool Connected() const { return FConnected; }
    TTCPclient& Client() { return FClient; }

private:
    TTCPclient FClient;
    bool FConnected = false;
};

// "OK", another answer, or none at all.
TExchangeResult Confirmed(TTCPclient& client, const QString& verb, const link::TArrayOfVariant& params)
{
    const int result = client.SendWithConfirm(verb, params);
    // Any code other than 0 and -1 becomes NoConnection.
    if (result == 0)
        return TExchangeResult::Ok;
    return result == -1 ? TExchangeResult::Refused : TExchangeResult::NoConnection;
}

} // namespace

TExchangeResult SendAgenda(const TServerAddress& server, const TAgendaLists& lists)
{
    TExchange exchange(server);
    if (!exchange.Connected())
        return TExchangeResult::NoConnection;
    link::TArrayOfVariant params;
    // One text parameter per list, in array order, so the Server receives four: main, additional,
    // initiatives and speech.
    for (const QStringList& list : lists)
        params.push_back(TVariant::Text(ListText(list)));
    return Confirmed(exchange.Client(), QStringLiteral("AGENDA"), params);
}

TExchangeResult SendAgendaAux(const TServerAddress& server, const QStringList& aux)
{
    TExchange exchange(server);
    if (!exchange.Connected())
        return TExchangeResult::NoConnection;
    return Confirmed(exchange.Client(), QStringLiteral("AGENDAUX"), {TVariant::Text(ListText(aux))});
}

std::optional<QStringList> LoadTexts(const TServerAddress& server, const QStringList& names)
{
    TExchange exchange(server);
    if (!exchange.Connected())
        return std::nullopt;
    QStringList texts;
    // texts keeps the order of names, one entry each, and an empty names list yields an empty
    // list. On an unexpected header, the texts read so far are dropped.
    for (const QString& name : names) {
        link::TArrayOfVariant reply;
        const QString header =
            exchange.Client().SendAndReceive(QStringLiteral("LOADTEXT"), {TVariant::Text(name)}, &reply);
        if (header == QLatin1String("OK"))
            texts << (reply.empty() ? QString() : reply.front().AsText());
        else if (header == QLatin1String("NO"))
            texts << QString();
        else
            return std::nullopt;
    }
    return texts;
}

TExchangeResult SaveTexts(const TServerAddress& server, const QList<std::pair<QString, QString>>& texts)
{
    TExchange exchange(server);
    if (!exchange.Connected())
        return TExchangeResult::NoConnection;
    // An empty list still connects and still returns NoConnection when that fails. Pairs saved
    // before a failure stay saved on the Server.
    for (const auto& [name, text] : texts) {
        const TExchangeResult result = Confirmed(exchange.Client(), QStringLiteral("SAVETEXT"),
                                                 {TVariant::Text(name), TVariant::Text(text)});
        if (result != TExchangeResult::Ok)
            return result;
    }
    return TExchangeResult::Ok;
}

} // namespace rudivi::agenda
