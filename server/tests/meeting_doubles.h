// Doubles for what the meeting logic calls outside itself: each records the
// calls in the order they came, so a test can check what went where.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <QStringList>

#include "link/panels.h"
#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/results_rules.h"
#include "server/meeting/tick_meeting.h"

namespace rudivi::server::testing {

struct LoggedLine {
    MeetingLogLevel Level;
    QString Text;
    MeetingLogParams Params;
};

struct RecordedCalls : MeetingLog, BoardResults, ConsolePushes, MeetingRecords, StatusPanels, ResultSettingsSource {
    std::vector<LoggedLine> Log;
    std::vector<RegistFigures> Regist;
    std::vector<VoteFigures> Votes;
    std::vector<std::pair<QStringList, std::vector<std::int32_t>>> Cards, CallLists;
    int ClearMicsCount = 0;
    std::vector<ResultRecord> Rows;
    std::vector<std::pair<std::uint16_t, QString>> Events;
    std::vector<std::pair<std::uint16_t, int>> SeatEvents;
    QStringList SeatEventNames; // the name each seat event carried, in order
    int ProtocolAdvances = 0;
    std::vector<std::pair<int, QString>> Panels;
    std::vector<std::string> Order; // "board", "store", "event", "protocol+1"
    ResultSettings Settings;
    bool StoreFails = false;

    void AddLog(MeetingLogLevel level, const QString& text, const MeetingLogParams& params) override
    {
        Log.push_back({level, text, params});
    }
    void SendRegist(const RegistFigures& f) override { Regist.push_back(f); Order.push_back("board"); }
    void SendVote(const VoteFigures& f) override { Votes.push_back(f); Order.push_back("board"); }
    void SendCards(const QStringList& c, const std::vector<std::int32_t>& s) override { Cards.emplace_back(c, s); }
    void SendCallList(const QStringList& l, const std::vector<std::int32_t>& s) override { CallLists.emplace_back(l, s); }
    void ClearMics() override { ++ClearMicsCount; }
    void AddResult(const ResultRecord& r) override
    {
        Order.push_back("store");
        if (StoreFails)
            throw std::runtime_error("connection lost");
        Rows.push_back(r);
    }
    void AddEvent(std::uint16_t event, const QString& text) override
    {
        Order.push_back("event");
        Events.emplace_back(event, text);
    }
    void AddCard(std::uint16_t event, int seat, const QString& name, const QString&) override
    {
        SeatEvents.emplace_back(event, seat);
        SeatEventNames << name;
    }
    void AdvanceProtocolNumber() override { ++ProtocolAdvances; Order.push_back("protocol+1"); }
    void SetPanel(int index, const QString& text) override { Panels.emplace_back(index, text); }
    ResultSettings Current() const override { return Settings; }

    // The texts of the log lines at a level, in order.
    QStringList LogTexts(MeetingLogLevel level) const
    {
        QStringList texts;
        for (const LoggedLine& l : Log)
            if (l.Level == level)
                texts << l.Text;
        return texts;
    }
    // The last text written to a status panel, or "<none>".
    QString LastPanel(int index) const
    {
        for (auto it = Panels.rbegin(); it != Panels.rend(); ++it)
            if (it->first == index)
                return it->second;
        return QStringLiteral("<none>");
    }
};

// A console block as Padmux starts it, two deputies (cards 500 and 600) and
// `seats` seats on consoles 0, 1, ... that are heard.
inline void SetUpHall(MeetingModel& model, link::TPanelsBlock& block, int seats)
{
    link::InitPanelsBlock(block, link::NowValue());
    model.Deputies().Publish({{21, 500, QStringLiteral("Иванов И.И."), QStringLiteral("Иванов Иван Иванович")},
                              {22, 600, QStringLiteral("Петров П.П."), QStringLiteral("Петров Пётр Петрович")}});
    model.With([&](MeetingState& s) {
        for (int seat = 0; seat < seats; ++seat) {
            MeetingSeat m;
            m.IP = QStringLiteral("10.77.0.%1").arg(100 + seat);
            s.Seats.push_back(m);
            block.Panels[seat].Alive = 1;
        }
    });
}

} // namespace rudivi::server::testing
