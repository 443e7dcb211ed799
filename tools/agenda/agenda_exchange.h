// Agenda's exchanges with the Server: each one connects, logs in as
// "Agenda", sends its verbs and disconnects. Agenda keeps no link between
// them, sends no pings and receives no pushes.
#pragma once

#include "tools/agenda/agenda_files.h"

#include <QString>

#include <optional>
#include <utility>

namespace rudivi::agenda {

inline constexpr int kServerPort = 33000;
inline constexpr char kAgendaLogin[] = "Agenda";

enum class TExchangeResult { Ok, Refused, NoConnection };

struct TServerAddress {
    QString address;
    int port = kServerPort;
    int readTimeoutMs = 10000;
};

// "AGENDA" with the four list texts.
TExchangeResult SendAgenda(const TServerAddress& server, const TAgendaLists& lists);
// "AGENDAUX" with the additional list's text.
TExchangeResult SendAgendaAux(const TServerAddress& server, const QStringList& aux);
// "LOADTEXT" for each name: the texts when every exchange was answered ("NO"
// gives an empty text); nothing when one went unanswered, so that the caller
// keeps what it has.
std::optional<QStringList> LoadTexts(const TServerAddress& server, const QStringList& names);
// "SAVETEXT" for each pair in order, stopping at the first that fails.
TExchangeResult SaveTexts(const TServerAddress& server, const QList<std::pair<QString, QString>>& texts);

} // namespace rudivi::agenda
