// The three heat-loss correction terms of the figure of merit: inter-pellet input, Joule heating, leading
// wires.
#pragma once

#include "core/StationTypes.h"

#include <array>

namespace varnis
{

// Nine constants of extended precision; only the inter-pellet term reads entries 0, 1, 6, 7 and 8.
struct CorrConstants {
    std::array<long double, 9> C{0, 0, 4.01L, 4.01L, 0.4L, 0.002L, 0, 0, 0.7L};

    // Sets entries 0, 1, 6 and 7, each a decimal mantissa times a power of ten.
    void initialize();
    // The table as the program uses it, initialized once.
    static const CorrConstants &standard();
};

// Each term is 0 when any of its steps divides by zero, overflows or has no defined result.
// Lengths of the cooler in mm; Ta in degC, R in Ohm, Im in mA.
double InterPelletCorr(const CoolerParams &cooler, int coolerType, double Ta, const CorrConstants &constants);
double JouleHeatingCorr(const CoolerParams &cooler, int coolerType, double Ta, double R, double Im);
double LeadingWiresCorr(const CoolerParams &cooler, double R);

// The two-stage inter-pellet term in its four parts, which c1 sums in this order: gap conduction (t1),
// hot-side ceramics (t2), radiation across the gaps (t3) and across the ceramics (t4). Throws
// ArithmeticError where a part has no defined result.
struct TwoStageInterPelletTerms {
    long double t1 = 0, t2 = 0, t3 = 0, t4 = 0;
};
TwoStageInterPelletTerms InterPelletTwoStageTerms(const CoolerParams &cooler, double Ta,
                                                  const CorrConstants &constants);

} // namespace varnis
