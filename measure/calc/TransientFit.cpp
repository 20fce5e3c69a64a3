// Transient fit: bisection on the least-squares condition for tau, then the amplitude in closed form.
#include "measure/calc/TransientFit.h"

#include "measure/calc/CheckedMath.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace varnis
{

namespace
{

void checkCopyArguments(int column, int sampleCount)
{
    if (column < 0 || column > 1)
        throw std::out_of_range("polarity column out of range");
    if (sampleCount < 0 || sampleCount > SampleTables::Rows)
        throw std::out_of_range("sample count out of range");
}

void checkSampleCount(int sampleCount)
{
    if (sampleCount > SampleTables::Rows)
        throw std::out_of_range("sample count out of range");
}

} // namespace

void CopyColumn(const SampleColumns &source, FitArray &destination, int column, int sampleCount)
{
    checkCopyArguments(column, sampleCount);
    for (int i = 0; i < sampleCount; ++i)
        destination[i] = source[i][column];
}

void CopyTimeColumn(const SampleColumns &source, FitArray &destination, int column, int sampleCount)
{
    checkCopyArguments(column, sampleCount);
    for (int i = 0; i < sampleCount; ++i)
        destination[i] = source[i][column] / 1000.0;
}

double DecayTerm(const FitWorkspace &ws, int i, double tau)
{
    return checkedExp(-checkedDiv(ws.FitX[i], tau));
}

double FitResidual(FitWorkspace &ws, int sampleCount, double tau)
{
    checkSampleCount(sampleCount);
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    // Row 0 holds no sample; the last row copied is N-1.
    for (int i = 1; i < sampleCount; ++i) {
        const double t = ws.FitX[i];
        const double y = ws.FitY[i];
        const double e = DecayTerm(ws, i, tau);
        s1 += (1 - e) * (1 - e);
        s2 += (1 - e) * e * t;
        s3 += (1 - e) * y;
        s4 += y * e * t;
    }
    ws.FitSums = {s1, s2, s3, s4};
    return checkedFinite(checkedDiv(s1, s2) - checkedDiv(s3, s4));
}

bool SignsDiffer(double a, double b)
{
    return std::fabs(a + b) < std::fabs(a) + std::fabs(b);
}

void FitTimeConstant(FitWorkspace &ws, int sampleCount, int tstepMs, int tmeasMs, double &amplitude,
                     double &tau)
{
    ws.MidpointCount = 0;
    // Rows 1 .. N-1 take part: N < 2 leaves none. N = 2 leaves one sample, which every tau fits with its
    // own amplitude; the bisection still settles on a tau within the bracket and A follows from it.
    if (sampleCount < 2)
        throw ArithmeticError("Invalid floating point operation");
    // A step of zero or below would never close the bracket.
    if (tstepMs <= 0)
        throw ArithmeticError("Invalid floating point operation");

    const double tolerance = tstepMs / 1000.0;
    double lo = tstepMs / 1000.0;
    double hi = tmeasMs / 1000.0;
    double flo = FitResidual(ws, sampleCount, lo);
    const double fhi = FitResidual(ws, sampleCount, hi);

    double t = hi;
    if (SignsDiffer(flo, fhi)) {
        // A bracket already within one step gets its centre.
        double mid = (hi + lo) / 2;
        while (std::fabs(hi - lo) > tolerance) {
            mid = (hi + lo) / 2;
            const double fm = FitResidual(ws, sampleCount, mid);
            ++ws.MidpointCount;
            if (SignsDiffer(flo, fm)) {
                hi = mid;
            } else {
                lo = mid;
                flo = fm;
            }
        }
        t = mid;
    }

    FitResidual(ws, sampleCount, t);
    const double a = checkedDiv(ws.FitSums[2], ws.FitSums[0]);
    amplitude = a;
    tau = t;
}

QList<QPointF> PlotFit(double amplitude, double tau, int tstepMs, int tmeasMs)
{
    if (tstepMs <= 0)
        throw ArithmeticError("Invalid floating point operation");
    QList<QPointF> points;
    const double step = tstepMs / 1000.0;
    const double end = tmeasMs / 1000.0;
    // Accumulated, so whether a point lands exactly on the end depends on the rounding of the sum.
    for (double t = step; t <= end; t += step) {
        const double y = checkedFinite(amplitude * (1 - checkedExp(-checkedDiv(t, tau))));
        points.append(QPointF(t * 1000.0, y));
    }
    return points;
}

FitResult fitPolarity(const SampleTables &tables, int polarity, int sampleCount, int tstepMs, int tmeasMs)
{
    auto ws = std::make_unique<FitWorkspace>();
    CopyColumn(tables.SamplesUa, ws->FitY, polarity, sampleCount);
    CopyTimeColumn(tables.SampleTimes, ws->FitX, polarity, sampleCount);
    FitResult result;
    FitTimeConstant(*ws, sampleCount, tstepMs, tmeasMs, result.amplitude, result.tau);
    return result;
}

} // namespace varnis
