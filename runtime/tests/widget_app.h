#pragma once
// A widget application for one test, on the offscreen platform the suite
// sets. It is made before the test and destroyed after it, while the thread
// is still alive, so that Qt frees its font caches.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace rudivi::testing {

class TWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[16] = "runtime_tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

} // namespace rudivi::testing
