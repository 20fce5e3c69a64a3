// Tests of Z with its correction modes, dTmax of single- and two-stage coolers, CalcResults and ReduceToRefT.
#include "measure/calc/FigureOfMerit.h"

#include "CoolerFixtures.h"
#include "RecordingCorrectionDisplay.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace varnis
{
namespace
{

using test::RecordingCorrectionDisplay;

// Each test edits settings, cooler and correctionsPossible, then calls through context(), which
// packs the current members; the display keeps recording across every call of one test.
class FigureOfMerit : public ::testing::Test
{
protected:
    FigureOfMerit()
    {
        cooler = test::singleStageCooler();
        res.Ta = test::ExampleTa;
        res.R = test::ExampleR;
        res.Im = test::ExampleIm;
        res.CorrFactor = 7; // anything CalcZ must overwrite
    }

    CalcContext context() { return CalcContext{settings, cooler, correctionsPossible, &display}; }
    // Z in 1000/K is Amp / ((Ta + 273.15) × dU) × 1000 times the correction factor: 0.75 at 25
    // degC with dU = 1 gives 0.75 / 298.15 × 1000 ≈ 2.5155 before correction.
    double calcZ(double Ta, double Amp, double dU) { return CalcZ(context(), res, Ta, Amp, dU); }
    double calcDTmax(double Ta, double Amp, double dU) { return CalcDTmax(context(), res, Ta, Amp, dU); }

    // The amplitude that gives Z = 2.5 (1000/K) at Ta with dU = 1 and no correction.
    static double ampForZ25(double Ta) { return 2.5 / 1000 * (Ta + 273.15); }

    MeasurementSettings settings;
    CoolerParams cooler;
    bool correctionsPossible = true;
    RecordingCorrectionDisplay display;
    MeasurementResults res;
};

TEST_F(FigureOfMerit, NoneModeSelectsCorr2AndLeavesTheEdits)
{
    settings.CorrMode = 2;
    // Mode 2 applies no correction; each call selects radio 2 again, hence two entries after the
    // two calls.
    EXPECT_NEAR(calcZ(25, 0.75, 1.0), 2.5155, 5e-5);
    EXPECT_NEAR(calcZ(25, 0.75, 1.0), 0.75 / 298.15 * 1000, 1e-12);
    EXPECT_EQ(res.CorrFactor, 1.0);
    EXPECT_EQ(display.radios, (std::vector<int>{2, 2}));
    EXPECT_TRUE(display.edits.empty());
}

TEST_F(FigureOfMerit, ManualModeScalesByTheManualFactor)
{
    settings.CorrMode = 1;
    settings.ManualFactor = 1.2;
    // Manual mode multiplies by ManualFactor alone, 1.2 × 2.5155 ≈ 3.0186, selects radio 1 and
    // writes no edits.
    EXPECT_NEAR(calcZ(25, 0.75, 1.0), 1.2 * 0.75 / 298.15 * 1000, 1e-12);
    EXPECT_EQ(res.CorrFactor, 1.2);
    EXPECT_EQ(display.radios, (std::vector<int>{1}));
    EXPECT_TRUE(display.edits.empty());
}

TEST_F(FigureOfMerit, DefaultWithoutCorrectionsShowsZeros)
{
    settings.CorrMode = 0;
    // Default mode with corrections impossible still selects radio 0 and writes one row of zeros,
    // but leaves the factor at 1.
    correctionsPossible = false;
    EXPECT_NEAR(calcZ(25, 0.75, 1.0), 0.75 / 298.15 * 1000, 1e-12);
    EXPECT_EQ(res.CorrFactor, 1.0);
    EXPECT_EQ(display.radios, (std::vector<int>{0}));
    ASSERT_EQ(display.edits.size(), 1u);
    EXPECT_EQ(display.edits[0], (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(FigureOfMerit, OutOfRangeModeAppliesNoFactorAndSelectsNoRadio)
{
    // A mode outside 0 to 2 neither selects a radio nor writes edits, and the factor is 1.
    settings.CorrMode = 5;
    EXPECT_NEAR(calcZ(25, 0.75, 1.0), 0.75 / 298.15 * 1000, 1e-12);
    EXPECT_EQ(res.CorrFactor, 1.0);
    EXPECT_TRUE(display.radios.empty());
    EXPECT_TRUE(display.edits.empty());
}

TEST_F(FigureOfMerit, WorksWithoutADisplay)
{
    settings.CorrMode = 0;
    // A null display is accepted; Default mode still applies the full factor 1.18014 with all
    // three terms on.
    const CalcContext ctx{settings, cooler, true, nullptr};
    EXPECT_NEAR(CalcZ(ctx, res, 25, 0.75, 1.0), 1.18014 * 0.75 / 298.15 * 1000, 1e-4);
}

// Default mode: each enabled term enters k = (1 + c1)(1 + c3)/(1 + c2); a disabled one counts and shows 0.
struct DefaultCase {
    std::array<int, 3> coeffMode;
    double k;
};

class DefaultCorrections : public FigureOfMerit, public ::testing::WithParamInterface<DefaultCase>
{
};

TEST_P(DefaultCorrections, FactorAndEdits)
{
    // The three terms of the example cooler: inter-pellet, Joule and wire, as CorrectionsTest pins
    // them.
    const double c1 = 0.117224, c2 = -0.0450471, c3 = 0.00873365;
    settings.CorrMode = 0;
    settings.CoeffMode = GetParam().coeffMode;
    const double z = calcZ(25, 0.75, 1.0);
    const double k = GetParam().k;
    EXPECT_NEAR(res.CorrFactor, k, 5e-6);
    EXPECT_NEAR(z, 0.75 / 298.15 * 1000 * res.CorrFactor, 1e-12);
    EXPECT_EQ(display.radios, (std::vector<int>{0}));
    // Default mode writes two rows: a row of zeros first, then the terms used and the factor; a
    // disabled term shows 0 in the second row.
    ASSERT_EQ(display.edits.size(), 2u);
    EXPECT_EQ(display.edits[0], (std::array<double, 4>{0, 0, 0, 0}));
    const auto &shown = display.edits[1];
    // Only a flag of exactly 1 enables a term; the {2, 2, 2} case gives 1.0 just like {0, 0, 0}.
    EXPECT_NEAR(shown[0], settings.CoeffMode[0] == 1 ? c1 : 0.0, 5e-7);
    EXPECT_NEAR(shown[1], settings.CoeffMode[1] == 1 ? c2 : 0.0, 5e-8);
    EXPECT_NEAR(shown[2], settings.CoeffMode[2] == 1 ? c3 : 0.0, 5e-9);
    EXPECT_EQ(shown[3], res.CorrFactor);
}

// With all on, k = 1.117224 × 1.00873365 / (1 - 0.0450471) = 1.126981 / 0.954953 ≈ 1.18014; the
// Joule term alone gives 1 / 0.954953 ≈ 1.0471722.
INSTANTIATE_TEST_SUITE_P(FigureOfMerit, DefaultCorrections,
                         ::testing::Values(DefaultCase{{1, 1, 1}, 1.18014}, DefaultCase{{1, 0, 0}, 1.117224},
                                           DefaultCase{{0, 1, 0}, 1.0471722},
                                           DefaultCase{{0, 0, 1}, 1.00873365},
                                           DefaultCase{{1, 0, 1}, 1.117224 * 1.00873365},
                                           DefaultCase{{0, 0, 0}, 1.0}, DefaultCase{{2, 2, 2}, 1.0}),
                         [](const auto &info) {
                             // Names such as coeffMode101, one digit per flag.
                             std::string name = "coeffMode";
                             for (int flag : info.param.coeffMode)
                                 name += std::to_string(flag);
                             return name;
                         });

TEST_F(FigureOfMerit, ArithmeticFailuresPropagateWithoutSideEffects)
{
    settings.CorrMode = 2;
    // dU = 0, Ta at -273.15 degC (0 K) and Amp = dU = 0 each throw; no radio is recorded and
    // CorrFactor keeps the fixture's 7, so nothing is written before the failure.
    EXPECT_THROW(calcZ(25, 0.75, 0.0), ArithmeticError);
    EXPECT_THROW(calcZ(-273.15, 0.75, 1.0), ArithmeticError);
    EXPECT_THROW(calcZ(25, 0.0, 0.0), ArithmeticError);
    EXPECT_TRUE(display.radios.empty());
    EXPECT_EQ(res.CorrFactor, 7);
    EXPECT_THROW(calcDTmax(25, 0.75, 0.0), ArithmeticError);
}

TEST_F(FigureOfMerit, SingleStageDTmaxUsesTheReferenceTemperature)
{
    settings.CorrMode = 2;
    struct Case {
        int coolerType;
        double RefT, Ta, dTmax;
    };
    // ampForZ25 fixes Z at 2.5e-3/K whatever Ta is, so only RefT moves dTmax; with Th = 300.15, Tc
    // = (sqrt(1 + 2 × 0.0025 × 300.15) - 1) / 0.0025 = 0.58138 / 0.0025 ≈ 232.55, so dTmax ≈
    // 67.60, RefT 20 gives 65.04, and type 1 matches type 0.
    const Case cases[] = {{0, 27, 25, 67.60}, {0, 20, 25, 65.04}, {1, 27, 25, 67.60}, {0, 27, 40, 67.60}};
    for (const Case &c : cases) {
        settings.CoolerType = c.coolerType;
        settings.RefT = c.RefT;
        EXPECT_NEAR(calcDTmax(c.Ta, ampForZ25(c.Ta), 1.0), c.dTmax, 0.005) << c.RefT << " " << c.Ta;
    }
}

TEST_F(FigureOfMerit, SingleStageWithoutARealValueGivesMinusOne)
{
    // Amp = -1 gives Zc ≈ -3.35e-3/K, so 1 + 2 × Zc × 300.15 ≈ -1.01 and the result is -1 instead
    // of an exception.
    settings.CorrMode = 2;
    settings.RefT = 27;
    // 2 * Zc * Th + 1 < 0 needs Zc below -1/600.3 (1/K).
    EXPECT_EQ(calcDTmax(25, -1.0, 1.0), -1);
    EXPECT_THROW(calcDTmax(25, 0.0, 1.0), ArithmeticError); // Zc = 0
}

TEST_F(FigureOfMerit, TwoStageSearch)
{
    settings.CorrMode = 2;
    // Type 2 uses the truncated ratio Pellets2 / Pellets1; equal counts (ratio 1) give 67.69,
    // close to the single-stage 67.60.
    settings.CoolerType = 2;
    settings.RefT = 27;
    struct Case {
        int pellets1, pellets2;
        double dTmax;
    };
    // Only the truncated ratio of the pellet counts matters: 127/31 and 71/17 are both 4.
    const Case cases[] = {{31, 127, 97.94}, {17, 71, 97.94}, {31, 31, 67.69}};
    for (const Case &c : cases) {
        cooler.Pellets1 = c.pellets1;
        cooler.Pellets2 = c.pellets2;
        EXPECT_NEAR(calcDTmax(25, ampForZ25(25), 1.0), c.dTmax, 0.005) << c.pellets1 << "/" << c.pellets2;
    }
}

TEST_F(FigureOfMerit, TwoStageWithoutCorrectionsIsMinusOneWithoutCalcZ)
{
    settings.CorrMode = 2;
    settings.CoolerType = 2;
    // With corrections impossible, type 2 returns -1 before CalcZ: no radio is recorded,
    // CorrFactor keeps 7 and the zero pellet count below is never read.
    correctionsPossible = false;
    cooler.Pellets1 = 0; // would fail if it were read
    EXPECT_EQ(calcDTmax(25, ampForZ25(25), 1.0), -1);
    EXPECT_TRUE(display.radios.empty());
    EXPECT_EQ(res.CorrFactor, 7);
}

TEST_F(FigureOfMerit, TwoStageEdgeCases)
{
    settings.CorrMode = 2;
    settings.CoolerType = 2;
    cooler.Pellets1 = 31;
    cooler.Pellets2 = 127;
    EXPECT_EQ(calcDTmax(25, -ampForZ25(25), 1.0), -1); // negative Z: no maximum
    EXPECT_EQ(display.radios, (std::vector<int>{2}));  // CalcZ ran
    EXPECT_THROW(calcDTmax(25, 0.0, 1.0), ArithmeticError);
    // A tiny Z leaves every step below -1.
    EXPECT_EQ(calcDTmax(25, 1e-9, 1.0), -1);
    // With corrections possible the pellet ratio is read, so Pellets1 = 0 raises ArithmeticError.
    cooler.Pellets1 = 0;
    EXPECT_THROW(calcDTmax(25, ampForZ25(25), 1.0), ArithmeticError);
}

TEST_F(FigureOfMerit, UnknownCoolerTypeHasNoDTmax)
{
    settings.CorrMode = 2;
    settings.CoolerType = 3;
    // Type 3 gives -1 rather than an exception.
    EXPECT_EQ(calcDTmax(25, ampForZ25(25), 1.0), -1);
}

TEST_F(FigureOfMerit, CalcResultsFillsBothPolaritiesAndTheMeans)
{
    settings.CorrMode = 0;
    settings.RefT = 27;
    res.AmpPlus = 0.75;
    res.DUPlus = 1.0;
    res.AmpMinus = 0.70;
    res.DUMinus = 0.9;
    res.TauPlus = 1.5;
    res.TauMinus = 2.5;
    // CalcResults takes Ta = 25 from res; the plus side gives 0.75 / 298.15 × 1000 × k, and the
    // minus side also divides by its dU of 0.9.
    CalcResults(context(), res);

    const double k = res.CorrFactor;
    EXPECT_NEAR(k, 1.18014, 5e-6);
    EXPECT_NEAR(res.ZPlus, 0.75 / 298.15 * 1000 * k, 1e-12);
    EXPECT_NEAR(res.ZMinus, 0.70 / (298.15 * 0.9) * 1000 * k, 1e-12);
    EXPECT_DOUBLE_EQ(res.Z, (res.ZPlus + res.ZMinus) / 2);
    EXPECT_GT(res.DTPlus, 0);
    EXPECT_DOUBLE_EQ(res.DTmax, (res.DTPlus + res.DTMinus) / 2);
    // Tau is the mean of the two polarities, (1.5 + 2.5) / 2 = 2.0.
    EXPECT_EQ(res.Tau, 2.0);
    // Four CalcZ: two direct, two through CalcDTmax.
    EXPECT_EQ(display.radios.size(), 4u);

    // Another reference temperature moves dTmax, not Z.
    const double z = res.Z, dT = res.DTmax;
    // RefT enters only dTmax: 20 instead of 27 lowers it, as 65.04 against 67.60 does for a single
    // polarity above.
    settings.RefT = 20;
    CalcResults(context(), res);
    EXPECT_EQ(res.Z, z);
    EXPECT_LT(res.DTmax, dT);
}

TEST_F(FigureOfMerit, CalcResultsTwoStageWithoutCorrections)
{
    settings.CorrMode = 0;
    settings.CoolerType = 2;
    correctionsPossible = false;
    res.AmpPlus = res.AmpMinus = 0.75;
    res.DUPlus = res.DUMinus = 1.0;
    CalcResults(context(), res);
    // Both polarities give -1 and their mean stays -1; Z is still computed in Default mode without
    // corrections, so the factor is 1.
    EXPECT_EQ(res.DTPlus, -1);
    EXPECT_EQ(res.DTMinus, -1);
    EXPECT_EQ(res.DTmax, -1);
    EXPECT_EQ(res.CorrFactor, 1.0);
    EXPECT_NEAR(res.Z, 0.75 / 298.15 * 1000, 1e-12);
}

TEST_F(FigureOfMerit, CalcResultsPropagatesAFailure)
{
    settings.CorrMode = 2;
    res.AmpPlus = res.AmpMinus = 0.75;
    res.DUPlus = 1.0;
    res.DUMinus = 0.0;
    // A zero dU on the minus side alone is enough to make the whole call throw.
    EXPECT_THROW(CalcResults(context(), res), ArithmeticError);
}

TEST(ReduceToRefT, ReducesByHalfAPercentPerKelvin)
{
    // The expected values follow division by 1 - 0.005 × (second - third argument): 1.5 / 0.99 ≈
    // 1.51515, 1.5 / 1.05 for 20 and 30, and 227 against 27 makes the divisor 0, which throws.
    EXPECT_NEAR(ReduceToRefT(1.5, 27, 25), 1.51515, 5e-6);
    EXPECT_EQ(ReduceToRefT(1.5, 27, 27), 1.5);
    EXPECT_NEAR(ReduceToRefT(1.5, 20, 30), 1.5 / 1.05, 1e-12);
    EXPECT_THROW(ReduceToRefT(1.5, 227, 27), ArithmeticError);
}

} // namespace
} // namespace varnis
