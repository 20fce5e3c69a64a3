// The three sample tables of a measurement: one row per stored sample, one column per polarity.
#pragma once

namespace varnis
{

// Row k holds the k-th stored sample of a series (row 0 is never written and stays 0);
// indexed [row][column], column 0 the "+" series, column 1 the "-" series.
struct SampleTables {
    static constexpr int Rows = 6000;
    double SamplesU[Rows][2]{};    // U, mV
    double SamplesUa[Rows][2]{};   // Ua, mV, never negative
    double SampleTimes[Rows][2]{}; // k * Tstep, ms
};

} // namespace varnis
