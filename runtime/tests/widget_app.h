#pragma once
// A widget application for one test, on the offscreen platform the suite
// sets. It is made before the test and destroyed after it, while the thread
// is still alive, so that Qt frees its font caches.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace rudivi::testing {

// The widget application while this lives (none is made when one exists):
// for fixtures that already derive from another test base.
class TWidgetApp {
public:
    TWidgetApp()
    {
        if (!QCoreApplication::instance())
            FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }

private:
    int FArgc = 1;
    char FName[16] = "rudivi_tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

class TWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { FApp.emplace(); }
    void TearDown() override { FApp.reset(); }

private:
    std::optional<TWidgetApp> FApp;
};

// Runs the main thread's events until `done` holds; false after `limit`.
template <typename Pred>
bool ProcessEventsUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace rudivi::testing
