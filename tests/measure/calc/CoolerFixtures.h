// Cooler records used by the calculation tests: a 30 x 30 mm single-stage cooler and its variants.
#pragma once

#include "core/StationTypes.h"

namespace varnis::test
{

inline CoolerParams singleStageCooler()
{
    CoolerParams c;
    c.A = c.B = c.A1 = c.B1 = 30;
    c.H = 0.8;
    c.Pellets1 = 127;
    c.E = c.F = 1.0;
    c.D = 1.5;
    c.Rho = 1.7e-5;
    c.K = 0.4;
    c.L = 100;
    c.Diam = 0.5;
    return c;
}

inline CoolerParams heatSinkCooler()
{
    CoolerParams c = singleStageCooler();
    c.SA = c.SB = 50;
    c.SL = 5;
    c.KS = 0.2;
    return c;
}

inline CoolerParams twoStageCooler()
{
    CoolerParams c = singleStageCooler();
    c.A = c.B = 15;
    c.Pellets1 = 31;
    c.Pellets2 = 127;
    return c;
}

// The measurement the correction examples are taken at: 25 degC, 2.0 Ohm, 40 mA.
constexpr double ExampleTa = 25.0;
constexpr double ExampleR = 2.0;
constexpr double ExampleIm = 40.0;

} // namespace varnis::test
