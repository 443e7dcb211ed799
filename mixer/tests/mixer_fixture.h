/*
 * Builds a 20-seat hall, by default, and a TMixerModel over it whose hooks write into R and read
 * Tick and Answer. Members are built in declaration order, so Plan, R, Tick and Answer exist
 * before Model takes Plan and the hooks. The constructor then sets Model.PlanText, loads Plan's
 * layout from that text and makes the model primary. Tests change Plan or Model directly, call the
 * model, and then read R and QueuedCodes().
 */
#pragma once
// A small hall for the Mixer's model tests: seats 0..n-1 with microphone
// i + 1 (seat 9 has none), named "Место i", and a model whose hooks record
// what it logs, writes to the memo, the history and the Server.
#include "mixer/mixer_model.h"
#include "runtime/myinifiles.h"

#include <QStringList>

#include <vector>

#include <ostream>

// Lets gtest print a QString in a failure message as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rudivi::mixer::testing {

struct TRecorded {
    // Each SENDLIST ask adds one entry: values 0 and 1 as text, then value 2's bytes in hex.
    QStringList log, memo, history, sent; // sent: "VERB kind|text|seats"
    std::vector<std::pair<QString, TArrayOfVariant>> asked;
};

// Each seat is an 80 by 40 rectangle and rows hold ten seats, so seat 13's corners are (300,100),
// (380,100), (380,140) and (300,140).
inline QStringList SmallPlanText(int seats)
{
    QStringList lines{QStringLiteral("[Места]"), QStringLiteral("Количество=%1").arg(seats)};
    for (int i = 0; i < seats; ++i) {
        const int x = 100 * (i % 10), y = 100 * (i / 10);
        lines << QStringLiteral("X-%1-0=%2").arg(i).arg(x) << QStringLiteral("Y-%1-0=%2").arg(i).arg(y)
              << QStringLiteral("X-%1-1=%2").arg(i).arg(x + 80) << QStringLiteral("Y-%1-1=%2").arg(i).arg(y)
              << QStringLiteral("X-%1-2=%2").arg(i).arg(x + 80) << QStringLiteral("Y-%1-2=%2").arg(i).arg(y + 40)
              << QStringLiteral("X-%1-3=%2").arg(i).arg(x) << QStringLiteral("Y-%1-3=%2").arg(i).arg(y + 40)
              << QStringLiteral("M-%1=%2").arg(i).arg(i == 9 ? 0 : i + 1)
              << QStringLiteral("R-%1=Место %1").arg(i);
    }
    lines << QStringLiteral("[Зал]") << QStringLiteral("Трибуна=0");
    return lines;
}

class TModelFixture {
public:
    // Hooks() captures this, so a fixture must stay where it was built; copying or moving it would
    // leave the hooks pointing at the old object.
    explicit TModelFixture(int seats = 20)
        : Model(Plan, Hooks())
    {
        Model.PlanText = SmallPlanText(seats);
        // The layout is read from a copy, so anything the ini reader writes to its list cannot
        // change Model.PlanText.
        QStringList lines = Model.PlanText;
        TMyIniFile ini(&lines);
        Plan.LoadHallLayout(ini);
        // Primary is set so that timing events queue their commands; a secondary model drops them.
        Model.Primary = true;
    }

    TMixerHooks Hooks()
    {
        TMixerHooks h;
        h.systemLog = [this](const QString& t) { R.log << t; };
        h.memo = [this](const QString& t) { R.memo << t; };
        h.history = [this](int card, const QString& name, int state) {
            R.history << QStringLiteral("%1|%2|%3").arg(card).arg(name).arg(state);
        };
        // Every ask is recorded first. Answer, when set, chooses the reply; otherwise the reply is
        // an empty array, never nullopt.
        h.ask = [this](const QString& verb, const TArrayOfVariant& values) -> std::optional<TArrayOfVariant> {
            R.asked.emplace_back(verb, values);
            if (verb == QLatin1String("SENDLIST"))
                R.sent << values[0].AsText() + QLatin1Char('|') + values[1].AsText() + QLatin1Char('|') +
                              QString::fromLatin1(values[2].AsBytes().toHex());
            if (Answer)
                return Answer(verb, values);
            return TArrayOfVariant{};
        };
        // The tick is read at each call, so a test can change Tick between messages.
        h.ticks = [this] { return Tick; };
        return h;
    }

    // The codes of the waiting commands, cancelled ones as 0.
    QList<int> QueuedCodes()
    {
        QList<int> codes;
        // Each command's first element is its code.
        for (const TCommand& c : Model.Queue().Snapshot())
            codes << c.front().toInt();
        return codes;
    }

    THallPlan Plan;
    TRecorded R;
    std::uint32_t Tick = 1000;
    std::function<std::optional<TArrayOfVariant>(const QString&, const TArrayOfVariant&)> Answer;
    TMixerModel Model;
};

// Each int is cut to 16 bits by the cast, so 70000 would arrive as 4464.
inline TArrayOfVariant Words(std::initializer_list<int> values)
{
    TArrayOfVariant v;
    for (int x : values)
        v.append(link::TVariant::Word(static_cast<std::uint16_t>(x)));
    return v;
}

} // namespace rudivi::mixer::testing
