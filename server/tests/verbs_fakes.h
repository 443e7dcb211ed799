// Settings, stores and link for the verbs, kept in memory.
#pragma once

#include <map>
#include <stdexcept>
#include <vector>

#include <QStringList>

#include "server/meeting/verbs_services.h"

namespace rudivi::server::testing {

// Fixed answers for the session, protocol and flags; voteTime, reread, printRequest and test are
// fields a test sets directly, and SetTest writes test so that Test reads the new value back.
struct FakeSettings : VerbSettings {
    std::int32_t voteTime = 0;
    bool reread = false, printRequest = false, test = true;
    std::int32_t Session() const override { return 4; }
    bool Extraordinary() const override { return false; }
    bool Continuation() const override { return true; }
    bool Test() const override { return test; }
    std::int32_t Protocol() const override { return 7; }
    std::int32_t Garnitura() const override { return 30; }
    std::int32_t VoteTime() const override { return voteTime; }
    bool Reread() const override { return reread; }
    bool PrintRequest() const override { return printRequest; }
    void SetTest(bool t) override { test = t; }
};

struct FakeStores : VerbStores {
    // Files by name, held in memory; only SaveFile and DeleteFile change them.
    std::map<QString, QByteArray> files;
    // Records one "mask|order" entry for each FileList call, in call order.
    QStringList listed;
    // Records each SavePlan and SavePlace call, in call order.
    QStringList places;
    // Every store fails as the database does when it refuses a row.
    bool fail = false;
    // Each saving or deleting method calls this before it changes anything, so a failing call
    // leaves files and places as they were; LoadFile and FileList never fail.
    void Fail() const
    {
        if (fail)
            throw std::runtime_error("ERROR:  index row requires 91600 bytes, maximum size is 8191");
    }
    // count is checked first because operator[] on a missing name would insert an empty entry.
    QByteArray LoadFile(const QString& name) override { return files.count(name) ? files[name] : QByteArray(); }
    void SaveFile(const QString& name, const QByteArray& content) override
    {
        Fail();
        files[name] = content;
    }
    void DeleteFile(const QString& name) override
    {
        Fail();
        files.erase(name);
    }
    QString FileList(const QString& mask, const QString& order) override
    {
        listed << mask + u'|' + order;
        // Always the same one-line list, whatever the mask.
        return QStringLiteral("a.txt\r\n");
    }
    std::optional<QByteArray> Photo(std::int32_t card, bool big) override
    {
        // Only card 500 has a photo; big picks "BIG" over "JPG".
        if (card != 500)
            return std::nullopt;
        return big ? QByteArray("BIG") : QByteArray("JPG");
    }
    std::optional<std::pair<QString, QString>> Tablets() override { return std::nullopt; }
    QByteArray PlanPicture() override { return "PIC"; }
    QString PlanText() override { return QStringLiteral("[Места]\r\n"); }
    void SavePlan(const QString& text) override
    {
        Fail();
        places << QStringLiteral("plan ") + text;
    }
    void SavePlace(int seat, int mic, const QString& address, const QString& name) override
    {
        Fail();
        // For example, SavePlace(3, 12, "A", "B") records "3 12 A B".
        places << QStringLiteral("%1 %2 %3 %4").arg(seat).arg(mic).arg(address, name);
    }
};

// IsFirst is true only for the login "Mixer", whatever the second argument; restarts counts
// RestartTick calls, and pauses keeps each requested length in order.
struct FakeLink : VerbLink {
    int restarts = 0;
    std::vector<int> pauses;
    bool IsFirst(const QString& login, const QString&) override { return login == QLatin1String("Mixer"); }
    void RestartTick() override { ++restarts; }
    void Pause(int ms) override { pauses.push_back(ms); }
};

} // namespace rudivi::server::testing
