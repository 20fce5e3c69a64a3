// The three heat-loss correction terms of the figure of merit: inter-pellet input, Joule heating, leading wires.
#pragma once

#include "core/StationTypes.h"

#include <array>

namespace varnis {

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

} // namespace varnis
