// What the tests against the central unit double share: the Qt main thread,
// a double on an address inside the test namespace, short link times, and a
// recorder of everything the main form's side of the link shows.
#pragma once

#include "mixer/dcn_link.h"
#include "runtime/questions.h"
#include "testing/unitsim/unit_sim.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rudivi::mixer::test {

using namespace std::chrono_literals;
using rudivi::testing::TBytes;
using rudivi::testing::TUnitSim;

// Every address a test gives to the Mixer's link goes through here: only the
// double's addresses inside the test namespace pass.
inline QString UnitAddress(const char* address)
{
    if (!rudivi::testing::IsUnitSimAddress(address)) {
        std::fprintf(stderr, "refusing to give %s to the unit link in a test\n", address);
        std::abort();
    }
    return QString::fromLatin1(address);
}

inline TDCNTimes ShortTimes()
{
    TDCNTimes t;
    t.connect = 1000;
    t.keepAlive = 250;
    t.silence = 1500;
    return t;
}

struct TSeen {
    std::uint8_t type;
    std::uint32_t fn;
    std::uint16_t err;
    TArrayOfVariant params;
};

class UnitTest : public ::testing::Test {
protected:
    // Keeps every message the unit object hands on.
    template <typename Unit>
    static void Record(Unit& unit, std::vector<TSeen>& seen)
    {
        unit.SetOnMessage([&seen](std::uint8_t t, std::uint32_t fn, std::uint16_t err, const TArrayOfVariant& p) {
            seen.push_back({t, fn, err, p});
        });
    }

    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        questions_ = new TScriptedQuestions;
        oldQuestions_ = SetQuestions(std::unique_ptr<TQuestions>(questions_));
    }
    void TearDown() override
    {
        SetQuestions(std::move(oldQuestions_));
        app_.reset();
    }

    // Turns the event loop until done() holds (a generous bound: no timing
    // is asserted by it).
    template <typename Pred>
    bool Pump(Pred done, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    void PumpFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        Pump([&] { return std::chrono::steady_clock::now() >= end; }, span + 1s);
    }

    // The double has taken the connection (the kernel completes it before).
    static bool Accepted(const TUnitSim& sim)
    {
        return sim.WaitUntil([](const TUnitSim& s) { return s.ClientConnected(); });
    }

    static bool SimCalls(const TUnitSim& sim, std::size_t n) { return sim.CallFnIds().size() >= n; }

    std::unique_ptr<TUnitSim> MakeSim(const char* address = "127.0.0.1", bool listen = true)
    {
        TUnitSim::Options o;
        o.Address = address;
        o.Listen = listen;
        auto sim = std::make_unique<TUnitSim>(o);
        EXPECT_TRUE(sim->Ok()) << sim->Error();
        return sim;
    }

    TScriptedQuestions* questions_ = nullptr;

private:
    int argc_ = 1;
    char arg0_[8] = "test";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<TQuestions> oldQuestions_;
};

} // namespace rudivi::mixer::test
