// Figure of merit with its correction factor, dTmax of single- and two-stage coolers, reduced resistance.
#include "measure/calc/FigureOfMerit.h"

#include "measure/calc/CheckedMath.h"

#include <climits>

namespace varnis
{

namespace
{

// Far beyond any maximum of a cooler with a positive Z (about 4500 steps).
constexpr int TwoStageMaxSteps = 1000000;

// The radio and the four edits are reset first, so they show Default with zeros even when 1.0 is
// returned early. k = (1+c1)(1+c3)/(1+c2): c1 = 0.1, c3 = 0.05 and c2 = 0.2 give 1.155/1.2 =
// 0.9625.
double correctionFactorDefault(const CalcContext &ctx, const MeasurementResults &res)
{
    if (ctx.display) {
        ctx.display->selectCorrectionRadio(0);
        ctx.display->setCorrectionEdits(0, 0, 0, 0);
    }
    if (!ctx.correctionsPossible)
        return 1.0;

    const MeasurementSettings &s = ctx.settings;
    const int type = s.CoolerType;
    // A table in ctx replaces the shared one.
    const CorrConstants &constants = ctx.constants ? *ctx.constants : CorrConstants::standard();
    // Each term is computed only when it is enabled.
    const double c1 = s.CoeffMode[0] == 1 ? InterPelletCorr(ctx.cooler, type, res.Ta, constants) : 0;
    const double c2 = s.CoeffMode[1] == 1 ? JouleHeatingCorr(ctx.cooler, type, res.Ta, res.R, res.Im) : 0;
    const double c3 = s.CoeffMode[2] == 1 ? LeadingWiresCorr(ctx.cooler, res.R) : 0;
    // c2 = -1 zeroes the divisor, and the throw leaves CalcZ.
    const double k = checkedDiv((1 + c1) * (1 + c3), 1 + c2);
    if (ctx.display)
        ctx.display->setCorrectionEdits(c1, c2, c3, k);
    return k;
}

// Steps x by 0.0001 and keeps dT while it still rises, returning the last rise once a step fails
// to grow. Returns -1 when corrections are off, Z is negative or no peak comes within
// TwoStageMaxSteps. Its CalcZ call sets res.CorrFactor and redraws the display.
double twoStageDTmax(const CalcContext &ctx, MeasurementResults &res, double Ta, double Amp, double dU)
{
    if (!ctx.correctionsPossible)
        return -1;
    // Z is converted from 1000/K to 1/K.
    const double zc = CalcZ(ctx, res, Ta, Amp, dU) / 1000;

    const std::int32_t p1 = ctx.cooler.Pellets1;
    const std::int32_t p2 = ctx.cooler.Pellets2;
    // These two checks turn what the integer division would fault on into ArithmeticError.
    if (p1 == 0)
        throw ArithmeticError("Division by zero");
    if (p2 == INT32_MIN && p1 == -1)
        throw ArithmeticError("Integer overflow");
    // Integer division on purpose: 127 and 31 pellets give 4.
    const double g = p2 / p1;

    if (zc == 0)
        throw ArithmeticError("Floating point division by zero");
    // With a negative Z the search would climb without end.
    if (zc < 0)
        return -1;

    const double Th = ctx.settings.RefT + 273.15;
    const double hotAir = ctx.settings.RefT + 273.0;
    double best = -1;
    double x = 0;
    for (int step = 0; step < TwoStageMaxSteps; ++step) {
        x += 0.0001;
        const double a = Th - checkedDiv(x * x, 2 * zc * (x + 1));
        const double s =
            checkedDiv(x * x * (g + 1), 2 * zc) + g * hotAir + checkedDiv(x * x, 2 * zc * (x + 1));
        const double d = (x + 1) * (x * (g - 1) + g + 1) - 1;
        const double dT = checkedFinite(a - s * checkedDiv(1.0, d));
        // The first step returns -1 as well when its dT is -1 or lower.
        if (!(dT > best))
            return best;
        best = dT;
    }
    return -1;
}

} // namespace

// Z = Amp / ((Ta + 273.15) * dU) * k * 1000. CorrMode 0 computes k, mode 1 takes ManualFactor, and
// mode 2 and others keep 1.0. Amp = 1, dU = 1 and Ta = 26.85 give 1/300 * 1000 = 3.333.
double CalcZ(const CalcContext &ctx, MeasurementResults &res, double Ta, double Amp, double dU)
{
    const double base = checkedDiv(Amp, checkedFinite((Ta + 273.15) * dU));
    double k = 1.0;
    switch (ctx.settings.CorrMode) {
    case 0:
        k = correctionFactorDefault(ctx, res);
        break;
    case 1:
        k = ctx.settings.ManualFactor;
        if (ctx.display)
            ctx.display->selectCorrectionRadio(1);
        break;
    case 2:
        if (ctx.display)
            ctx.display->selectCorrectionRadio(2);
        break;
    default:
        break;
    }
    // Written in every mode, so the last CalcZ call decides it.
    res.CorrFactor = k;
    return checkedFinite(base * k * 1000.0);
}

double CalcDTmax(const CalcContext &ctx, MeasurementResults &res, double Ta, double Amp, double dU)
{
    switch (ctx.settings.CoolerType) {
    case 0:
    case 1: {
        // dTmax = Th - (sqrt(2*Z*Th + 1) - 1)/Z. Z = 0.003 and Th = 300 give sqrt(2.8) = 1.6733,
        // then 0.6733/0.003 = 224.4, so dTmax = 75.6.
        const double Th = ctx.settings.RefT + 273.15;
        const double zc = CalcZ(ctx, res, Ta, Amp, dU) / 1000;
        const double radicand = 2 * zc * Th + 1;
        // A negative Z this large has no real temperature difference.
        if (radicand < 0)
            return -1;
        return checkedFinite(Th - checkedDiv(checkedSqrt(radicand) - 1, zc));
    }
    case 2:
        return twoStageDTmax(ctx, res, Ta, Amp, dU);
    default:
        return -1; // no model for other cooler types
    }
}

// CalcDTmax calls CalcZ again for types 0 and 1, and for type 2 when corrections are possible.
// CorrFactor and the display therefore end with the minus series.
void CalcResults(const CalcContext &ctx, MeasurementResults &res)
{
    res.ZPlus = CalcZ(ctx, res, res.Ta, res.AmpPlus, res.DUPlus);
    res.DTPlus = CalcDTmax(ctx, res, res.Ta, res.AmpPlus, res.DUPlus);
    res.ZMinus = CalcZ(ctx, res, res.Ta, res.AmpMinus, res.DUMinus);
    res.DTMinus = CalcDTmax(ctx, res, res.Ta, res.AmpMinus, res.DUMinus);
    res.Z = (res.ZPlus + res.ZMinus) / 2;
    res.DTmax = (res.DTPlus + res.DTMinus) / 2;
    res.Tau = checkedFinite((res.TauPlus + res.TauMinus) / 2);
}

// R = 10, RefT = 25 and Ta = 35 give 10/1.05 = 9.524. Ta = RefT - 200 zeroes the divisor and
// throws.
double ReduceToRefT(double R, double RefT, double Ta)
{
    return checkedDiv(R, (Ta - RefT) * 0.005 + 1);
}

} // namespace varnis
