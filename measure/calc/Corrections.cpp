// Heat-loss correction terms c1 (inter-pellet input), c2 (Joule heating) and c3 (leading wires).
#include "measure/calc/Corrections.h"

#include "measure/calc/CheckedMath.h"
#include "measure/calc/Polinom.h"

#include <cmath>
#include <numbers>

namespace varnis
{

namespace
{

using Real = long double;

// Returns mantissa times 10^exponent in long double, so decimal(1.5L, 3) gives 1500 without
// passing through a double literal.
Real decimal(Real mantissa, int exponent)
{
    return mantissa * std::pow(10.0L, static_cast<Real>(exponent));
}

// The result is a conduction part, C0/C1 * (1/gamma - 1), plus a radiation part. Gamma is the
// share of the cold plate A*B that Pellets1 pellets of section E*F cover: A = B = 10, E = F = 1
// and 50 pellets give gamma = 0.5, so 1/gamma - 1 = 1. A zero area, pellet count or D throws, and
// InterPelletCorr turns that into 0.
double interPelletSingle(const CoolerParams &c, double Ta, const std::array<Real, 9> &C)
{
    const Real pelletArea = Real(c.E) * c.F;
    const Real coldArea = Real(c.A) * c.B;
    const Real gamma = checkedDiv(c.Pellets1 * pelletArea, coldArea);
    const Real ta3 = Real(Ta) * Ta * Ta; // degC, not K
    const Real conduction = checkedDiv(C[0], C[1]) * (checkedDiv(Real(1), gamma) - 1);
    // Radiation over the uncovered area A*B*(1 - gamma), divided by the pellets' total section
    // over their height D. The numerator is checked for overflow before it is divided.
    const Real radiation = checkedDiv(checkedFinite(C[8] * C[7] * ta3 * coldArea * (1 - gamma)),
                                      checkedDiv(c.Pellets1 * pelletArea, Real(c.D)));
    return static_cast<double>(checkedFinite(conduction + radiation));
}

// The parts are added in the t1..t4 order in long double. The sum is checked before it is narrowed
// to double.
double interPelletTwoStage(const CoolerParams &c, double Ta, const CorrConstants &constants)
{
    const TwoStageInterPelletTerms t = InterPelletTwoStageTerms(c, Ta, constants);
    return static_cast<double>(checkedFinite(t.t1 + t.t2 + t.t3 + t.t4));
}

// Lengths come in mm and the current in mA, and all are converted to m and A here. Wire
// resistance, plate surfaces, pellet conductance and the air coefficients at Ta + 273 are then
// combined into X, Y and W.
double jouleHeating(const CoolerParams &c, int coolerType, double Ta, double R, double Im)
{
    const double I = Im / 1000;

    const double r = c.Diam * 0.001 / 2;
    const double Aw = std::numbers::pi * r * r;
    // Two leads of length L and diameter Diam. Rc is whatever part of the measured R they leave.
    const double Rw = checkedDiv(c.Rho * 0.001 * 2 * c.L * 0.001, Aw);
    const double Lw = c.L * 0.001;
    const double kw = c.K * 1000;
    const double Rc = R - Rw;

    // Sc is the four sides of height H around the A x B plate plus its face, in m^2; Sh is the
    // same for A1 x B1. A = B = 10 and H = 2 give 0.02*0.004 + 0.0001 = 0.00018.
    const double Sc = (c.A * 0.001 + c.B * 0.001) * (2 * c.H * 0.001) + (c.A * 0.001) * (c.B * 0.001);
    const double Sh = (c.A1 * 0.001 + c.B1 * 0.001) * (2 * c.H * 0.001) + (c.A1 * 0.001) * (c.B1 * 0.001);

    const double Ap = (c.E * 0.001) * (c.F * 0.001);
    const double lp = c.D * 0.001;
    // LegConductance ignores its temperature and returns 1.5*Ap/lp.
    const double Kp = LegConductance(273.0, Ap, lp);

    const double T0 = Ta + 273.0;
    const double hr = RadiationCoeff(0.8, T0);
    // The convection length is the longer side of the cold plate.
    const double Lc = (c.B * 0.001 > c.A * 0.001) ? c.B * 0.001 : c.A * 0.001;
    const double hc = ConvectionCoeff(T0, Lc);

    const double Gc = (hr + hc) * Sc;
    double Gh = 0;
    // Type 0 loses hot-side heat through both wires and the hot plate's surface. Type 1, the only
    // other type that reaches here, loses it through the heat sink.
    if (coolerType == 0) {
        Gh = 2 * kw * checkedDiv(Aw, Lw) + (hr + hc) * Sh;
    } else {
        // Any zero heat-sink entry gives 0 before a division is tried.
        if (c.KS == 0 || c.SA == 0 || c.SB == 0 || c.SL == 0)
            return 0;
        // The heat-sink values are taken as entered, scaled by 10^-6.
        Gh = (1000 * c.KS) * (0.001 * checkedDiv(0.001 * (0.001 * c.SA * c.SB), c.SL));
    }

    const double N = c.Pellets1;
    // A fixed coefficient, not read from the cooler.
    const double alpha = 0.0002; // V/K
    const double G = Gc + Gh;
    const double I2Rc = I * I * Rc;

    const double X = checkedDiv(I2Rc, G * (Ta + 273.15));
    const double Y = checkedDiv(N * (alpha * I) * (alpha * I), Kp * G) - checkedDiv(Gc * Gh, N * Kp * G);
    const double W = checkedDiv(checkedDiv(I2Rc * (Gc - Gh), G), 2 * Kp * Ta + 273.0);
    return checkedFinite(((1 + X) * Y + X) + W);
}

} // namespace

// Only the four entries the initializer leaves at 0 are filled; the others keep their initializer
// values. Calling it again rewrites the same values.
void CorrConstants::initialize()
{
    C[0] = decimal(2.6L, -4);
    C[1] = decimal(1.35L, -2);
    C[6] = decimal(4.0L, -6);
    C[7] = decimal(5.6L, -14);
}

// Built on the first call; C++ runs the lambda once even when first calls race. Being const, the
// table never changes afterwards.
const CorrConstants &CorrConstants::standard()
{
    static const CorrConstants table = [] {
        CorrConstants t;
        t.initialize();
        return t;
    }();
    return table;
}

// Throws instead of returning 0; InterPelletCorr does the catching. gamma2 is the share of the hot
// plate A1*B1 covered by Pellets2 pellets.
TwoStageInterPelletTerms InterPelletTwoStageTerms(const CoolerParams &c, double Ta,
                                                  const CorrConstants &constants)
{
    const auto &C = constants.C;
    const Real pelletArea = Real(c.E) * c.F;
    const Real hotArea = Real(c.A1) * c.B1;
    const Real gamma2 = checkedDiv(c.Pellets2 * pelletArea, hotArea);
    // psi divides by the hot plate area plus 2*H*A1*B1.
    const Real psi = checkedDiv(c.Pellets2 * pelletArea, hotArea + 2 * Real(c.H) * c.A1 * c.B1);
    const Real ta3 = Real(Ta) * Ta * Ta;
    TwoStageInterPelletTerms t;
    t.t1 = checkedDiv(C[0], C[1]) * (checkedDiv(Real(1), gamma2) - 1);
    t.t2 = checkedDiv(C[6] * c.D, C[1] * psi);
    // The radiation across the first stage's gaps is weighed with the first stage's pellets.
    t.t3 = checkedDiv(checkedFinite(C[8] * C[7] * ta3 * hotArea * (1 - gamma2)),
                      checkedDiv(c.Pellets1 * pelletArea, Real(c.D)));
    t.t4 = checkedDiv(checkedFinite(C[8] * C[7] * ta3 * c.D), C[1] * psi);
    return t;
}

// Types 0 and 1 share the single-stage model. A failed step and a true result of 0 both return 0.
double InterPelletCorr(const CoolerParams &cooler, int coolerType, double Ta, const CorrConstants &constants)
{
    try {
        switch (coolerType) {
        case 0:
        case 1:
            return interPelletSingle(cooler, Ta, constants.C);
        case 2:
            return interPelletTwoStage(cooler, Ta, constants);
        default:
            return 0; // no model for other cooler types
        }
    } catch (const ArithmeticError &) {
        return 0;
    }
}

// Only types 0 and 1 have a Joule-heating model.
double JouleHeatingCorr(const CoolerParams &cooler, int coolerType, double Ta, double R, double Im)
{
    if (coolerType != 0 && coolerType != 1)
        return 0;
    try {
        return jouleHeating(cooler, coolerType, Ta, R, Im);
    } catch (const ArithmeticError &) {
        return 0;
    }
}

// Uses the entered units with no mm scaling: Rw = Rho*2L/(pi*(Diam/2)^2) and c3 = Rw/(R - Rw). Rw
// = 0.1 and R = 1.1 give 0.1; R equal to Rw gives 0.
double LeadingWiresCorr(const CoolerParams &cooler, double R)
{
    try {
        const double radius = cooler.Diam / 2;
        const double Rw = checkedDiv(cooler.Rho * 2 * cooler.L, std::numbers::pi * (radius * radius));
        return checkedDiv(Rw, R - Rw);
    } catch (const ArithmeticError &) {
        return 0;
    }
}

} // namespace varnis
