// Time of one transient fit over 5000 samples (the longest series the measurement stores), median of repeats.
#include "measure/calc/TransientFit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main()
{
    constexpr int Samples = 5000;
    constexpr int TstepMs = 20;
    // The measuring time matching the series: 5000 samples of 20 ms each give 100000 ms.
    constexpr int TmeasMs = Samples * TstepMs;
    constexpr int Repeats = 21;

    auto tables = std::make_unique<varnis::SampleTables>();
    // Rows 1 to Samples in column 0 are filled, column 0 being the polarity fitted below; row 0 is
    // left as it was.
    for (int k = 1; k <= Samples; ++k) {
        const double tMs = double(k) * TstepMs;
        tables->SampleTimes[k][0] = tMs;
        // A rise towards 1.5 with a time constant of 7.5 s: at 7500 ms the sample is 1.5 * (1 -
        // e^-1), about 0.948.
        tables->SamplesUa[k][0] = 1.5 * (1 - std::exp(-tMs / 1000.0 / 7.5));
    }

    std::vector<double> times;
    double sink = 0;
    for (int r = 0; r < Repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const varnis::FitResult result = varnis::fitPolarity(*tables, 0, Samples, TstepMs, TmeasMs);
        const auto end = std::chrono::steady_clock::now();
        // Each fit's tau feeds the exit code, so no call can be dropped as unused.
        sink += result.tau;
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // Of 21 sorted times, index 10 is the median.
    std::printf("fit_5000 %.3f ms\n", times[times.size() / 2]);
    return sink > 0 ? 0 : 1;
}
