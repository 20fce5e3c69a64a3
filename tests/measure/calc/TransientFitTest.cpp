// Tests of the transient fit: bisection result, amplitude, rows used, failures and the plotted curve.
#include "measure/calc/TransientFit.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace varnis
{
namespace
{

// Sample tables with one noise-free transient per column, stored as the measurement stores them.
struct Transient {
    double amplitude;
    double tau; // s
};

// Fills rows 1 to rows of both columns, column 0 with plus and column 1 with minus; row 0 is left
// as the tables were created.
std::unique_ptr<SampleTables> makeTables(int tstepMs, int rows, Transient plus, Transient minus)
{
    auto tables = std::make_unique<SampleTables>();
    const Transient shapes[2] = {plus, minus};
    for (int column = 0; column < 2; ++column) {
        for (int k = 1; k <= rows; ++k) {
            const double tMs = double(k) * tstepMs;
            tables->SampleTimes[k][column] = tMs;
            // Time is k × step in ms and the value A(1 - exp(-t/tau)) with t in s: at step 20 and
            // k = 50, t = 1000 ms, and A = 1, tau = 2 give 1 - e^-0.5 ≈ 0.3935.
            tables->SamplesUa[k][column] =
                shapes[column].amplitude * (1 - std::exp(-tMs / 1000.0 / shapes[column].tau));
            // SamplesU carries the same curve 0.5 higher; the fits below read only SamplesUa.
            tables->SamplesU[k][column] = tables->SamplesUa[k][column] + 0.5;
        }
    }
    return tables;
}

struct FitCase {
    // Test name suffix.
    const char *name;
    Transient truth;
    // Sample step and measuring time, both in ms; their quotient is N.
    int tstepMs;
    int tmeasMs;
    double expectedTau;
    double expectedAmplitude;
    double amplitudeTolerance;
    // Number of bisection midpoints the workspace must have counted.
    int expectedMidpoints;
};

class FitCases : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(FitCases, FindsTauByBisectionAndAmplitudeAtIt)
{
    const FitCase &c = GetParam();
    // N = 40000 / 20 = 2000 in the tau2s case; rows 1 to N - 1 take part, as
    // RowNAndRowZeroTakeNoPart shows.
    const int n = c.tmeasMs / c.tstepMs;
    auto tables = makeTables(c.tstepMs, n, c.truth, c.truth);
    auto ws = std::make_unique<FitWorkspace>();
    // The fit reads the workspace, not the tables, so the column and its times are copied in
    // first.
    CopyColumn(tables->SamplesUa, ws->FitY, 0, n);
    CopyTimeColumn(tables->SampleTimes, ws->FitX, 0, n);

    double amplitude = 0, tau = 0;
    FitTimeConstant(*ws, n, c.tstepMs, c.tmeasMs, amplitude, tau);

    EXPECT_NEAR(tau, c.expectedTau, 5e-5);
    EXPECT_NEAR(amplitude, c.expectedAmplitude, c.amplitudeTolerance);
    EXPECT_EQ(ws->MidpointCount, c.expectedMidpoints);
    // The sums left behind belong to the tau returned.
    EXPECT_DOUBLE_EQ(amplitude, ws->FitSums[2] / ws->FitSums[0]);
}

// tau2s misses 2 s by 0.0083, under its 20 ms step, and tau1s misses 1 s by 0.049, under its 100
// ms step; in the slow case tau is 40000 ms / 1000 = 40 s with no midpoints.
INSTANTIATE_TEST_SUITE_P(TransientFit, FitCases,
                         ::testing::Values(
                             // Within one time step of the true 2 s.
                             FitCase{"tau2s", {1.0, 2.0}, 20, 40000, 1.9917, 0.99983, 5e-6, 11},
                             FitCase{"tau1s", {2.0, 1.0}, 100, 10000, 0.9508, 1.9913, 5e-5, 7},
                             // Far slower than the measuring time: no sign change, tau is the measuring time.
                             FitCase{"slow", {1.0, 100.0}, 20, 40000, 40.0, 0.487, 5e-4, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TransientFit, SlowTransientGivesExactlyTheMeasuringTime)
{
    auto tables = makeTables(20, 2000, {1.0, 100.0}, {1.0, 100.0});
    const FitResult r = fitPolarity(*tables, 0, 2000, 20, 40000);
    // Exactly 40000 / 1000 = 40.0, hence EXPECT_EQ rather than a tolerance.
    EXPECT_EQ(r.tau, 40.0);
    EXPECT_NEAR(r.amplitude, 0.487, 0.0005);
}

TEST(TransientFit, RowNAndRowZeroTakeNoPart)
{
    const int n = 2000;
    auto tables = makeTables(20, n + 400, {1.0, 2.0}, {1.0, 2.0}); // rows after N as heater rows
    const FitResult before = fitPolarity(*tables, 0, n, 20, 40000);

    // Rows N and N + 1 and both row-0 cells get wild values; results equal to the bit show that
    // none of them is read.
    tables->SamplesUa[n][0] = 50.0;
    tables->SamplesUa[n + 1][0] = 80.0;
    tables->SamplesUa[0][0] = 7.0;
    tables->SampleTimes[0][0] = 3.0;
    const FitResult after = fitPolarity(*tables, 0, n, 20, 40000);
    EXPECT_EQ(after.tau, before.tau);
    EXPECT_EQ(after.amplitude, before.amplitude);

    // Row N-1 does count.
    tables->SamplesUa[n - 1][0] = 50.0;
    const FitResult changed = fitPolarity(*tables, 0, n, 20, 40000);
    EXPECT_NE(changed.amplitude, before.amplitude);
}

TEST(TransientFit, FitsThePolarityColumnAsked)
{
    auto tables = makeTables(100, 100, {2.0, 1.0}, {1.0, 2.0});
    // Column 0 holds A = 2, tau = 1 s and column 1 holds A = 1, tau = 2 s, so swapped columns
    // would fail both checks.
    const FitResult plus = fitPolarity(*tables, 0, 100, 100, 10000);
    const FitResult minus = fitPolarity(*tables, 1, 100, 100, 10000);
    EXPECT_NEAR(plus.tau, 0.9508, 5e-5);
    EXPECT_NEAR(plus.amplitude, 1.9913, 5e-5);
    // With a 100 ms step over 10 s the slower minus curve is matched only to 0.1 s and 0.01.
    EXPECT_NEAR(minus.tau, 2.0, 0.1);
    EXPECT_NEAR(minus.amplitude, 1.0, 0.01);
}

TEST(TransientFit, CopiesConvertTimesToSecondsAndStopBeforeRowN)
{
    auto tables = makeTables(20, 10, {1.0, 2.0}, {3.0, 1.0});
    auto ws = std::make_unique<FitWorkspace>();
    // Markers at index 5 must survive a copy with N = 5, so the copies write indices 0 to 4 only.
    ws->FitX[5] = -1;
    ws->FitY[5] = -1;
    CopyColumn(tables->SamplesUa, ws->FitY, 1, 5);
    CopyTimeColumn(tables->SampleTimes, ws->FitX, 1, 5);
    EXPECT_EQ(ws->FitY[0], 0.0);
    EXPECT_EQ(ws->FitY[4], tables->SamplesUa[4][1]);
    // Row 4 lies at 4 × 20 = 80 ms, stored as 0.08 s.
    EXPECT_DOUBLE_EQ(ws->FitX[4], 0.08);
    EXPECT_EQ(ws->FitX[5], -1);
    EXPECT_EQ(ws->FitY[5], -1);

    // N above Rows and column 2 (only 0 and 1 exist) raise std::out_of_range.
    EXPECT_THROW(CopyColumn(tables->SamplesUa, ws->FitY, 0, SampleTables::Rows + 1), std::out_of_range);
    EXPECT_THROW(CopyTimeColumn(tables->SampleTimes, ws->FitX, 2, 5), std::out_of_range);
}

TEST(TransientFit, SignsDifferOnlyForNonZeroOppositeSigns)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
    };
    // Only strictly opposite non-zero signs count; a zero or a NaN on either side gives false.
    const Case cases[] = {{1, -1}, {-2.5, 1e-3}, {1, 2},   {-1, -2}, {0, -1},
                          {-1, 0}, {0, 0},       {nan, 1}, {-1, nan}};
    const bool expected[] = {true, true, false, false, false, false, false, false, false};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SignsDiffer(cases[i].a, cases[i].b), expected[i]) << cases[i].a << " " << cases[i].b;
}

TEST(TransientFit, TooFewSamplesOrNoSignalFailWithoutWritingResults)
{
    // Column 1 is the zero-amplitude curve used by the second case.
    auto tables = makeTables(20, 2000, {1.0, 2.0}, {0.0, 2.0});
    struct Case {
        int column, n, tstep, tmeas;
    };
    // N = 1 leaves no sample; a zero column has no signal; a zero step never closes.
    const Case cases[] = {{0, 1, 20, 39}, {1, 2000, 20, 40000}, {0, 2000, 0, 40000}};
    for (const Case &c : cases) {
        auto ws = std::make_unique<FitWorkspace>();
        CopyColumn(tables->SamplesUa, ws->FitY, c.column, c.n);
        CopyTimeColumn(tables->SampleTimes, ws->FitX, c.column, c.n);
        // The -5 sentinels must survive, so a failing fit writes neither output.
        double amplitude = -5, tau = -5;
        EXPECT_THROW(FitTimeConstant(*ws, c.n, c.tstep, c.tmeas, amplitude, tau), ArithmeticError)
            << c.column << " " << c.n;
        EXPECT_EQ(amplitude, -5);
        EXPECT_EQ(tau, -5);
    }
}

TEST(TransientFit, OneSampleGivesACurveThroughIt)
{
    // N = 2: only row 1 takes part. Whatever tau the bracket gives, A makes the curve pass through it.
    auto tables = makeTables(20, 2000, {1.0, 2.0}, {0.5, 2.0});
    for (const int tmeas : {40, 1000}) {
        auto ws = std::make_unique<FitWorkspace>();
        CopyColumn(tables->SamplesUa, ws->FitY, 0, 2);
        CopyTimeColumn(tables->SampleTimes, ws->FitX, 0, 2);
        double amplitude = 0, tau = 0;
        // Row 1 lies at 0.02 s, so the amplitude must equal y1 / (1 - exp(-0.02 / tau)); with y1 =
        // 1 - e^-0.01 ≈ 0.00995 a single point is matched exactly whatever tau is.
        FitTimeConstant(*ws, 2, 20, tmeas, amplitude, tau);
        EXPECT_GE(tau, 0.02) << tmeas;
        EXPECT_LE(tau, tmeas / 1000.0) << tmeas;
        EXPECT_NEAR(amplitude * (1 - std::exp(-0.02 / tau)), tables->SamplesUa[1][0], 1e-12) << tmeas;
    }
}

TEST(TransientFit, ResidualWithoutRowsIsAnInvalidOperation)
{
    auto ws = std::make_unique<FitWorkspace>();
    // N = 1 leaves no row to sum, and that raises ArithmeticError.
    EXPECT_THROW(FitResidual(*ws, 1, 1.0), ArithmeticError);
}

TEST(TransientFit, PlotFitGivesOnePointPerStepInMilliseconds)
{
    // Points start at the first step, not at 0: x runs 100, 200 … 1000 ms, and the last y is 2(1 -
    // e^-2) ≈ 1.7293.
    const QList<QPointF> points = PlotFit(2.0, 0.5, 100, 1000);
    // 0.1 s added nine times stays below 1.0, so the point at the measuring time is drawn.
    ASSERT_EQ(points.size(), 10);
    for (int i = 0; i < points.size(); ++i) {
        const double t = (i + 1) * 0.1;
        EXPECT_NEAR(points[i].x(), t * 1000, 1e-9);
        EXPECT_NEAR(points[i].y(), 2.0 * (1 - std::exp(-t / 0.5)), 1e-12);
    }
}

TEST(TransientFit, PlotFitStaysWithinTheMeasuringTime)
{
    const QList<QPointF> points = PlotFit(1.0, 2.0, 20, 40000);
    // 2000 steps of 20 ms fill 40 s; either count is accepted, as the last point depends on where
    // the summed steps land against 40 s.
    ASSERT_GE(points.size(), 1999);
    ASSERT_LE(points.size(), 2000);
    EXPECT_NEAR(points.front().x(), 20.0, 1e-9);
    EXPECT_LE(points.back().x(), 40000.0 + 1e-6);
    // A zero tau or a zero step raises ArithmeticError.
    EXPECT_THROW(PlotFit(1.0, 0.0, 20, 40000), ArithmeticError);
    EXPECT_THROW(PlotFit(1.0, 2.0, 0, 40000), ArithmeticError);
}

} // namespace
} // namespace varnis
