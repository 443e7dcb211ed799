// Timing of a drawing step for the paint benchmarks: the step is run a given
// number of times and its median and worst times are printed beside the
// target.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace rudivi::bench {

struct TFigure {
    double median = 0, worst = 0; // ms
};

inline TFigure Measure(int repetitions, const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

inline void Print(const char* what, const TFigure& f, double target)
{
    std::printf("%-52s median %7.3f ms  worst %7.3f ms  (target %.0f ms)\n", what, f.median, f.worst, target);
}

} // namespace rudivi::bench
