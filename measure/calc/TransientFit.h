// Least-squares fit of Ua(t) = A * (1 - exp(-t / tau)) to one polarity column of the sample tables.
#pragma once

#include "measure/calc/SampleTables.h"

#include <QList>
#include <QPointF>
#include <array>

namespace varnis
{

using SampleColumns = double[SampleTables::Rows][2];
using FitArray = std::array<double, SampleTables::Rows>;

// Working storage of the fit; overwritten by every fit, not re-entrant.
struct FitWorkspace {
    FitArray FitX{};                 // rows 0 .. N-1 of the time column, s
    FitArray FitY{};                 // rows 0 .. N-1 of the Ua column
    std::array<double, 4> FitSums{}; // S1 .. S4 of the last FitResidual
    int MidpointCount = 0;           // midpoints evaluated by the last FitTimeConstant
};

struct FitResult {
    double amplitude = 0; // same unit as Ua
    double tau = 0;       // s
};

// destination[i] := source[i][column] for i = 0 .. sampleCount-1.
// Throws std::out_of_range when sampleCount is outside 0 .. SampleTables::Rows.
void CopyColumn(const SampleColumns &source, FitArray &destination, int column, int sampleCount);
// As CopyColumn, converting ms to s.
void CopyTimeColumn(const SampleColumns &source, FitArray &destination, int column, int sampleCount);

// exp(-FitX[i] / tau).
double DecayTerm(const FitWorkspace &ws, int i, double tau);
// F(tau) = S1/S2 - S3/S4 over rows 1 .. sampleCount-1; leaves S1 .. S4 in ws.FitSums.
double FitResidual(FitWorkspace &ws, int sampleCount, double tau);
// True when a and b are both non-zero and of opposite signs.
bool SignsDiffer(double a, double b);
// Bisects F between one time step and the measuring time, then sets A = S3/S1.
// Throws ArithmeticError on an arithmetic failure and when sampleCount < 2 (no sample to fit).
void FitTimeConstant(FitWorkspace &ws, int sampleCount, int tstepMs, int tmeasMs, double &amplitude,
                     double &tau);
// Points (x in ms, y) of the fitted curve from one time step to the measuring time; the caller draws
// them (plus fit: Series2, red; minus fit: Series4, purple).
QList<QPointF> PlotFit(double amplitude, double tau, int tstepMs, int tmeasMs);

// CopyColumn, CopyTimeColumn and FitTimeConstant for one polarity column (0 "+", 1 "-").
FitResult fitPolarity(const SampleTables &tables, int polarity, int sampleCount, int tstepMs, int tmeasMs);

} // namespace varnis
