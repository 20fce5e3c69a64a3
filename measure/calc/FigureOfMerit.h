// Figure of merit Z, largest temperature difference dTmax and the resistance at the reference temperature.
#pragma once

#include "core/StationTypes.h"
#include "measure/calc/CorrectionDisplay.h"
#include "measure/calc/Corrections.h"

namespace varnis
{

// What the calculation reads besides the measurement results.
struct CalcContext {
    const MeasurementSettings &settings;
    const CoolerParams &cooler;
    bool correctionsPossible;
    CorrectionDisplay *display;               // may be null
    const CorrConstants *constants = nullptr; // null: CorrConstants::standard()
};

// Z in 1000/K. Sets res.CorrFactor; the correction terms read res.Ta, res.R and res.Im.
// Selects the radio of the mode applied and, in Default mode, writes the four edits.
// Throws ArithmeticError on a division by zero or an invalid operation (dU = 0, for instance).
double CalcZ(const CalcContext &ctx, MeasurementResults &res, double Ta, double Amp, double dU);
// dTmax in K, or -1 when it cannot be computed; calls CalcZ (with its side effects) when it needs Z.
double CalcDTmax(const CalcContext &ctx, MeasurementResults &res, double Ta, double Amp, double dU);
// Fills ZPlus, ZMinus, Z, DTPlus, DTMinus, DTmax, Tau and CorrFactor from the stored measurement.
void CalcResults(const CalcContext &ctx, MeasurementResults &res);
// R / ((Ta - RefT) * 0.005 + 1), Ta the ambient temperature of the reading.
double ReduceToRefT(double R, double RefT, double Ta);

} // namespace varnis
