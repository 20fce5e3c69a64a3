// Tests of the correction terms, the heat-exchange functions and the air properties.
#include "measure/calc/Corrections.h"
#include "measure/calc/Polinom.h"
#include "measure/calc/Varnismath.h"

#include "CoolerFixtures.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace varnis
{
namespace
{

using test::ExampleIm;
using test::ExampleR;
using test::ExampleTa;

const CorrConstants &constants()
{
    return CorrConstants::standard();
}

TEST(Corrections, ConstantsTable)
{
    const auto &C = constants().C;
    // Compared as ratios, so a relative tolerance of 1e-15 holds for entries from 5.6e-14 up to
    // 4.01; an absolute tolerance would let the tiny entries pass with any value.
    const long double expected[9] = {2.6e-4L, 1.35e-2L, 4.01L, 4.01L, 0.4L, 0.002L, 4e-6L, 5.6e-14L, 0.7L};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(double(C[i] / expected[i]), 1.0, 1e-15) << i;
}

// Reference values for cooler type 0 at 25 degC, 2.0 Ohm and 40 mA; each tolerance is half a unit
// in the last quoted digit, as 5e-7 against 0.117224.
TEST(Corrections, SingleStageCoolerTerms)
{
    const CoolerParams c = test::singleStageCooler();
    EXPECT_NEAR(InterPelletCorr(c, 0, ExampleTa, constants()), 0.117224, 5e-7);
    EXPECT_NEAR(JouleHeatingCorr(c, 0, ExampleTa, ExampleR, ExampleIm), -0.0450471, 5e-8);
    EXPECT_NEAR(LeadingWiresCorr(c, ExampleR), 0.00873365, 5e-9);
}

TEST(Corrections, InterPelletTermCubesTheTemperatureInCelsius)
{
    // A sparse cooler makes the radiation part visible: at 0 degC it vanishes.
    CoolerParams c = test::singleStageCooler();
    // With a single pellet the test expects gamma = 1/900, and 900 is 30 × 30 from the fixture's
    // sides, so the conduction part grows to about 17.3 while the radiation part is still
    // measurable.
    c.Pellets1 = 1;
    const double at0 = InterPelletCorr(c, 0, 0.0, constants());
    const double at100 = InterPelletCorr(c, 0, 100.0, constants());
    const double gamma = 1.0 / 900;
    // Only the conduction part is left at 0 degC: C[0]/C[1] = 2.6e-4 / 1.35e-2 ≈ 0.019259, times
    // 1/gamma - 1 = 899, gives about 17.31.
    EXPECT_NEAR(at0, 2.6e-4 / 1.35e-2 * (1 / gamma - 1), 1e-9);
    // The difference is the radiation part alone: 100 degC cubed is 1e6, and 0.7 × 5.6e-14 × 1e6 ×
    // 900 × (899/900) × 1.5 (dividing by 1/D with D = 1.5) comes to about 5.29e-5.
    EXPECT_NEAR(at100 - at0, 0.7 * 5.6e-14 * 1e6 * 900 * (1 - gamma) / (1 / 1.5), 1e-12);
}

TEST(Corrections, HeatSinkCoolerUsesTheScaledSinkConductance)
{
    const CoolerParams c = test::heatSinkCooler();
    // Type 1 takes its Joule term from the sink fields SA, SB, SL and KS, which turns the -0.045
    // of type 0 into a small positive 0.000936.
    EXPECT_NEAR(JouleHeatingCorr(c, 1, ExampleTa, ExampleR, ExampleIm), 0.000936, 5e-7);
    // The same values as a plain single-stage cooler take the wires and the hot face instead.
    EXPECT_NEAR(JouleHeatingCorr(c, 0, ExampleTa, ExampleR, ExampleIm), -0.0450471, 5e-8);
}

TEST(Corrections, HeatSinkWithAZeroValueGivesNoJouleTerm)
{
    // Each entry zeroes one of the four sink values; any single zero must give exactly 0.0, hence
    // EXPECT_EQ rather than a tolerance.
    const std::function<void(CoolerParams &)> zeroes[] = {
        [](CoolerParams &c) { c.KS = 0; }, [](CoolerParams &c) { c.SA = 0; },
        [](CoolerParams &c) { c.SB = 0; }, [](CoolerParams &c) { c.SL = 0; }};
    for (const auto &zero : zeroes) {
        CoolerParams c = test::heatSinkCooler();
        zero(c);
        EXPECT_EQ(JouleHeatingCorr(c, 1, ExampleTa, ExampleR, ExampleIm), 0.0);
    }
}

// Type 2 has no Joule term at all, and its wire term matches the single-stage one because
// twoStageCooler keeps L, Diam and Rho from the base fixture.
TEST(Corrections, TwoStageCoolerTerms)
{
    const CoolerParams c = test::twoStageCooler();
    EXPECT_NEAR(InterPelletCorr(c, 2, ExampleTa, constants()), 0.125414, 5e-7);
    EXPECT_EQ(JouleHeatingCorr(c, 2, ExampleTa, ExampleR, ExampleIm), 0.0);
    EXPECT_NEAR(LeadingWiresCorr(c, ExampleR), 0.00873365, 5e-9);
}

TEST(Corrections, TwoStageInterPelletParts)
{
    // t3 weighs the gaps with the first stage's 31 pellets and t4 carries the 0.7 of C8: each part on its
    // own, as the small radiation parts hardly move the sum.
    const CoolerParams c = test::twoStageCooler();
    const TwoStageInterPelletTerms t = InterPelletTwoStageTerms(c, ExampleTa, constants());
    EXPECT_NEAR(double(t.t1), 0.117224, 5e-7);
    EXPECT_NEAR(double(t.t2), 0.0081890, 5e-8);
    EXPECT_NEAR(double(t.t3), 2.291e-8, 5e-12);
    EXPECT_NEAR(double(t.t4), 1.2539e-6, 5e-11);
    // The four parts add up to the whole: 0.117224 + 0.008189 + 0.00000002 + 0.0000013 ≈ 0.125414,
    // the value expected in TwoStageCoolerTerms.
    EXPECT_DOUBLE_EQ(InterPelletCorr(c, 2, ExampleTa, constants()), double(t.t1 + t.t2 + t.t3 + t.t4));
}

TEST(Corrections, OtherCoolerTypesGiveNoHeatTerms)
{
    const CoolerParams c = test::singleStageCooler();
    // A type of 3 for the inter-pellet term and -1 for the Joule term both give exactly 0 rather
    // than an exception.
    EXPECT_EQ(InterPelletCorr(c, 3, ExampleTa, constants()), 0.0);
    EXPECT_EQ(JouleHeatingCorr(c, -1, ExampleTa, ExampleR, ExampleIm), 0.0);
}

// A failing step makes its own term 0 and leaves the others as they are.
struct FailureCase {
    // Suffix of the generated test name.
    const char *name;
    // Changes the fixture record or the resistance before the three terms are computed.
    std::function<void(CoolerParams &, double &R)> change;
    // True where that term must come out exactly 0.0, false where it must be non-zero.
    bool c1Zero, c2Zero, c3Zero;
};

class CorrectionFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(CorrectionFailures, FailingTermIsZero)
{
    const FailureCase &f = GetParam();
    CoolerParams c = test::singleStageCooler();
    double R = ExampleR;
    f.change(c, R);
    const double c1 = InterPelletCorr(c, 0, ExampleTa, constants());
    const double c2 = JouleHeatingCorr(c, 0, ExampleTa, R, ExampleIm);
    const double c3 = LeadingWiresCorr(c, R);
    EXPECT_EQ(c1 == 0.0, f.c1Zero) << c1;
    EXPECT_EQ(c2 == 0.0, f.c2Zero) << c2;
    EXPECT_EQ(c3 == 0.0, f.c3Zero) << c3;
    // A surviving c1 must keep its fixture value, which shows that another term's failure does not
    // leak into it.
    if (!f.c1Zero) {
        EXPECT_NEAR(c1, 0.117224, 5e-7);
    }
    // c3 depends on R, so its reference value applies only while R is still the example's 2.0.
    if (!f.c3Zero && R == ExampleR) {
        EXPECT_NEAR(c3, 0.00873365, 5e-9);
    }
}

// Rho × 2L over the area of a circle of the fixture's diameter 0.5: 1.7e-5 × 200 / (pi × 0.0625) ≈
// 0.017316; with R set to it the wire term must be 0.
const double WireResistance = 1.7e-5 * 2 * 100 / (3.14159265358979323846 * 0.25 * 0.25);

INSTANTIATE_TEST_SUITE_P(
    Corrections, CorrectionFailures,
    ::testing::Values(
        FailureCase{"allLengthsZero",
                    [](CoolerParams &c, double &) {
                        const auto pellets1 = c.Pellets1, pellets2 = c.Pellets2;
                        const double rho = c.Rho, k = c.K;
                        // The record is reset to a default-constructed one and only the pellet
                        // counts, Rho and K are copied back, so every other field takes its
                        // default.
                        c = CoolerParams{};
                        c.Pellets1 = pellets1;
                        c.Pellets2 = pellets2;
                        c.Rho = rho;
                        c.K = k;
                    },
                    true, true, true},
        FailureCase{"resistanceEqualsWires", [](CoolerParams &, double &R) { R = WireResistance; }, false,
                    false, true},
        FailureCase{"noWireDiameter", [](CoolerParams &c, double &) { c.Diam = 0; }, false, true, true},
        FailureCase{"noPelletHeight", [](CoolerParams &c, double &) { c.D = 0; }, true, true, false},
        FailureCase{"noPellets", [](CoolerParams &c, double &) { c.Pellets1 = 0; }, true, true, false},
        FailureCase{"noColdSide", [](CoolerParams &c, double &) { c.B = 0; }, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Corrections, TwoStageWithAllLengthsZeroGivesZeroTerms)
{
    // The same for type 2, with K left at its default as well; both the inter-pellet and the wire
    // term must be exactly 0.
    CoolerParams c;
    c.Pellets1 = 31;
    c.Pellets2 = 127;
    c.Rho = 1.7e-5;
    EXPECT_EQ(InterPelletCorr(c, 2, ExampleTa, constants()), 0.0);
    EXPECT_EQ(LeadingWiresCorr(c, ExampleR), 0.0);
}

TEST(AirProperties, At300Kelvin)
{
    EXPECT_NEAR(AirViscosity(300), 1.6125e-5, 1e-12);
    EXPECT_NEAR(AirConductivity(300), 0.0261961, 5e-8);
    EXPECT_NEAR(AirDensity(300), 1.2325, 1e-12);
    EXPECT_NEAR(Prandtl(300), 0.758666, 5e-7);
    // The radiation coefficients here and below agree with 4 × 0.8 × 5.67e-8 × T³: at 300 K that
    // is 1.8144e-7 × 2.7e7 ≈ 4.8989, and the 298 K value is smaller by (298/300)³.
    EXPECT_NEAR(RadiationCoeff(0.8, 300), 4.89888, 5e-6);
}

TEST(HeatExchange, CoefficientsOfTheExampleCooler)
{
    EXPECT_NEAR(RadiationCoeff(0.8, 298), 4.80155, 5e-6);
    EXPECT_NEAR(ConvectionCoeff(298, 0.03), 6.14996, 5e-6);
    EXPECT_DOUBLE_EQ(LegConductance(273.0, 1e-6, 1.5e-3), 0.001);
    // Grashof's number grows with the cube of the length.
    EXPECT_NEAR(Grashof(3.0, 298, 0.06) / Grashof(3.0, 298, 0.03), 8.0, 1e-9);
}

TEST(HeatExchange, FailuresPropagate)
{
    // A zero length, a zero temperature and a zero leg length each reach the caller as
    // ArithmeticError.
    EXPECT_THROW(ConvectionCoeff(298, 0.0), ArithmeticError);
    EXPECT_THROW(Grashof(3.0, 0.0, 0.03), ArithmeticError);
    EXPECT_THROW(LegConductance(273.0, 1e-6, 0.0), ArithmeticError);
    // A negative length has no real fourth root.
    EXPECT_THROW(ConvectionCoeff(298, -0.03), ArithmeticError);
}

} // namespace
} // namespace varnis
