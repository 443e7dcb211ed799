// Turns the Qt event loop until a condition holds. The bound is generous
// patience for a loaded machine: tests wait for what they look at and never
// assert how long it took.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace rudivi::mixer {

inline bool Pump(const std::function<bool()>& ready, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ready();
}

} // namespace rudivi::mixer
