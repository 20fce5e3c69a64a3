// The result display and the option handlers of the main window, driven through its real controls.
#include "MainWindowFixture.h"

#include "core/Numbers.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "measure/calc/FigureOfMerit.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineSeries>
#include <QRadioButton>
#include <QTest>
#include <QValueAxis>

namespace varnis::test
{
namespace
{

// Each test starts the main window with its spin edits on and drives it through its own controls,
// reading station() for what the handlers stored. The helpers build expected texts in the window's
// decimal separator, and send keys and focus events the way an operator would.
class DisplayOptions : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture must be set up before start() builds the window.
        MainWindowTest::SetUp();
        start();
        // The tests below type into the spin edits, so they are switched on before any test runs.
        form().setSpinEditsEnabled(true);
    }
    // A text with "." as written here, in the window's decimal separator.
    QString dec(const char *text)
    {
        // Every "." is replaced, not just the first one; with "," as separator, dec("23.5") gives
        // "23,5".
        return QString::fromLatin1(text).replace(QLatin1Char('.'), form().DecimalSep);
    }
    // Expected texts come from the same FixedText call with the window's separator, so a test
    // compares like with like instead of hard-coding the rounding.
    QString fixed(double v, int P, int D) { return FixedText(v, P, D, form().DecimalSep); }

    // A finished measurement whose stored values give Z = 2.5 without corrections.
    void holdValidResults()
    {
        MeasurementResults &r = station().results;
        // Resets every field first, so values left by an earlier test cannot reach the
        // recomputation.
        r = MeasurementResults{};
        r.Ta = 25.0;
        r.R = 1.5;
        r.Im = 40;
        r.DUPlus = r.DUMinus = 60;
        // 2.5 × (25.0 + 273.15) × 60 / 1000 = 2.5 × 298.15 × 0.06 = 44.7225, set for both
        // polarities alongside the same DU of 60 and Ta of 25.
        r.AmpPlus = r.AmpMinus = 2.5 * (25.0 + 273.15) * 60 / 1000;
        r.TauPlus = r.TauMinus = 2.0;
        // Marks the results valid, which is the state in which the option handlers recompute and
        // redraw (see CorrectionsRecomputeOnlyWhileResultsAreValid).
        station().ResultsValid = true;
    }
    static void focusOut(QWidget *w)
    {
        // Sent straight to the widget, without moving the real focus: the edits apply their lower
        // bounds on this event, not while keys are typed.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
    static void typeInto(QWidget *w, const QString &text)
    {
        // Ctrl+A selects the whole text first, so the typed keys replace the old value instead of
        // being added to it.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
    }
};

TEST_F(DisplayOptions, ShowResultsWritesEachLabelInItsFixedForm)
{
    MeasurementResults &r = station().results;
    r.Ta = 23.46;
    r.R = 1.236;
    r.Tau = 1.234;
    r.Z = 0.016;
    r.ZPlus = 2.345;
    r.ZMinus = 0.016;
    r.TauPlus = 12.0;
    r.TauMinus = 0.005;
    // −1 shows "---"; the loop below shows that −1.5 and −0.5 still print as numbers.
    r.DTmax = -1;
    station().settings.RefT = 27.0;
    form().ShowResults();

    EXPECT_EQ(form().LabelTC->text(), dec("23.5"));
    EXPECT_EQ(form().LabelTK->text(), dec("296.6"));
    EXPECT_EQ(form().LabelRR->text(), dec("1.240"));
    // R is brought from Ta to RefT: 1.236 / ((23.46 − 27.0) × 0.005 + 1) = 1.236 / 0.9823 ≈
    // 1.2583. The next line pins the same text as the literal "1.260".
    EXPECT_EQ(form().LabelR->text(), fixed(1.236 / ((23.46 - 27.0) * 0.005 + 1), 3, 3));
    EXPECT_EQ(form().LabelR->text(), dec("1.260"));
    EXPECT_EQ(form().LabelTime->text(), dec("1.23"));
    EXPECT_EQ(form().LabelZ->text(), dec("0.02"));
    EXPECT_EQ(form().LabelDT->text(), QStringLiteral("---"));
    // ZPlus 2.345 shows as "2.35" and ZMinus 0.016 as "0.02"; the same rounding as LabelZ.
    EXPECT_EQ(form().LabelZPM->text(), dec("Figure-of-Merit (+/-) : 2.35 / 0.02 , 1000/K"));
    // 12.0 shows as "12.00" and 0.005 as "0.01", two decimals in both cases.
    EXPECT_EQ(form().LabelTimePM->text(), dec("Time Constant (+/-) : 12.00 / 0.01 , sec"));
    EXPECT_TRUE(form().LabelRR->isVisibleTo(&form()));

    // 31.25 shows as "31.3", one decimal, like the negative values.
    for (auto [dt, text] : {std::pair{-1.5, "-1.5"}, std::pair{-0.5, "-0.5"}, std::pair{31.25, "31.3"}}) {
        r.DTmax = dt;
        form().ShowResults();
        EXPECT_EQ(form().LabelDT->text(), dec(text)) << dt;
    }
}

TEST_F(DisplayOptions, ClearResultsEmptiesLabelsChartAndLamp)
{
    station().results.R = 2;
    form().ShowResults();
    form().ShowResistance1->trigger(); // unchecked: the next ShowResults hides LabelRR
    form().ShowResults();
    EXPECT_FALSE(form().LabelRR->isVisibleTo(&form()));
    // Every part that ClearResults is meant to reset is filled first, so each expectation below
    // shows a real change back to the cleared state.
    form().addSamplePoint(0, 20, 0.5, QStringLiteral("0.02"));
    form().addFitPoint(1, 40, 0.7);
    form().setCorrectionEdits(0.1, -0.25, 0.3, 1.05);
    form().setLeftAxisRange(0, 3);
    form().setPolarityLamp(true, QStringLiteral("Polarity OK"));

    form().ClearResults();
    for (QLabel *l :
         {form().LabelTC, form().LabelTK, form().LabelTime, form().LabelR, form().LabelDT, form().LabelZ})
        EXPECT_EQ(l->text(), QStringLiteral("---")) << l->objectName().toStdString();
    EXPECT_EQ(form().LabelRR->text(), QString());
    EXPECT_FALSE(form().LabelRR->isVisibleTo(&form())); // its visibility is left alone
    EXPECT_EQ(form().LabelZPM->text(), QStringLiteral("Figure-of-Merit (+/-) : --- / --- , 1000/K"));
    EXPECT_EQ(form().LabelTimePM->text(), QStringLiteral("Time Constant (+/-) : --- / --- , sec"));
    for (NumericEdit *e :
         {form().NumericEdit1, form().NumericEdit2, form().NumericEdit3, form().NumericEdit4})
        EXPECT_EQ(e->text(), QStringLiteral("0"));
    // Series contents reach the chart only with a chart batch, so the cleared series are checked
    // after a flush.
    form().flushChart();
    for (QLineSeries *s : {form().Series1, form().Series2, form().Series3, form().Series4})
        EXPECT_EQ(s->count(), 0);
    EXPECT_EQ(form().LeftAxis->min(), 0);
    EXPECT_EQ(form().LeftAxis->max(), 1);
    EXPECT_FALSE(form().LED_Polarity->isLit());
    EXPECT_EQ(form().LED_Polarity->offColor(), QColor(192, 192, 192));
    EXPECT_EQ(form().LED_Polarity->toolTip(), QStringLiteral("Check Polarity Status"));
    // The clear also resets the sequence's ChartYMax, not just the axis widget.
    EXPECT_DOUBLE_EQ(station().sequence().ChartYMax, 1.0);
}

TEST_F(DisplayOptions, AxisNumbersInTheLocalesDecimalForm)
{
    form().show();
    // Lets the shown chart lay out and paint its axis labels before chartTexts() reads them.
    settle();
    // The cleared time axis runs 0 .. 1 in steps of 0.2.
    QStringList texts = chartTexts();
    // Each label must appear exactly once; a duplicate or missing label fails the count.
    for (const char *number : {"0.2", "0.4", "0.6", "0.8"})
        EXPECT_EQ(texts.count(dec(number)), 1)
            << number << " in " << texts.join(QLatin1Char('|')).toStdString();

    form().setLeftAxisRange(0, 3);
    form().flushChart(); // the range goes to the axis with the next chart batch
    settle();
    texts = chartTexts();
    // A range of 0 .. 3 is labelled in steps of 0.5, so these three values each appear once.
    for (const char *number : {"0.5", "1.5", "2.5"})
        EXPECT_EQ(texts.count(dec(number)), 1)
            << number << " in " << texts.join(QLatin1Char('|')).toStdString();
}

// A range change lays the axis's numbers out in the same event: at the new range's own step, never at what
// the axis had before (laid out again, for nothing, in the next event).
TEST_F(DisplayOptions, AxisRangeIsLaidOutAtItsOwnStep)
{
    form().show();
    form().ClearResults(); // the axis at 0 .. 1 in steps of 0.2, as at each Measure
    form().flushChart();
    settle();
    form().setLeftAxisRange(0, 7.5);
    form().flushChart();
    const QStringList texts = chartTexts(); // before the event loop runs again
    // "7" appears at once, before any further event, so the new range was laid out in the same
    // event as the change.
    EXPECT_EQ(texts.count(dec("7")), 1) << texts.join(QLatin1Char('|')).toStdString();
    for (const char *number : {"1.4", "3.4", "7.4"})
        EXPECT_EQ(texts.count(dec(number)), 0)
            << number << " in " << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(DisplayOptions, LeftAxisTakesTheLastRangeAskedForWithTheNextChartBatch)
{
    // Both calls come before any flush; the wait below shows that the later 4.5 is what reaches
    // the axis.
    form().setLeftAxisRange(0, 3);
    form().setLeftAxisRange(0, 4.5);
    // No point is waiting to be drawn: the range alone brings the next batch.
    ASSERT_TRUE(waitUntil([&] { return form().LeftAxis->max() == 4.5; }));
    EXPECT_EQ(form().LeftAxis->min(), 0);
}

// The chart lays a line out again for each change of its series: a batch of points is one change, after the
// points already drawn and in the order they came.
TEST_F(DisplayOptions, ChartBatchJoinsEachSeriesAsOneChange)
{
    // One point is drawn before the counting starts, so the batch below is appended after an
    // existing point.
    form().addSamplePoint(0, 20, 0.1, QStringLiteral("0.02"));
    form().flushChart();
    int changes = 0;
    const auto count = [&changes] { ++changes; };
    // Any of these three signals counts as a change; a batch that reaches the series as a single
    // replace gives a count of 1.
    QObject::connect(form().Series1, &QXYSeries::pointAdded, form().Series1, count);
    QObject::connect(form().Series1, &QXYSeries::pointsReplaced, form().Series1, count);
    QObject::connect(form().Series1, &QXYSeries::pointsRemoved, form().Series1, count);
    // k from 2 to 50 adds 49 points, which with the first point gives the 50 checked below.
    for (int k = 2; k <= 50; ++k)
        form().addSamplePoint(0, 20.0 * k, 0.1 * k, QString());
    form().flushChart();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(form().Series1->count(), 50);
    for (int k = 1; k <= 50; ++k)
        EXPECT_EQ(form().Series1->at(k - 1), QPointF(0.02 * k, 0.1 * k)) << k;
}

TEST_F(DisplayOptions, LampAfterClearNeedsPolarityCheckAndInternalConnector)
{
    // All four combinations: after a clear, the lamp is visible only when both flags are set.
    for (auto [check, internal] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        station().settings.CheckPolarity = check;
        station().device.InternalConnector = internal;
        form().ClearResults();
        EXPECT_EQ(form().LED_Polarity->isVisibleTo(&form()), check && internal) << check << internal;
    }
}

TEST_F(DisplayOptions, CorrectionsRecomputeOnlyWhileResultsAreValid)
{
    holdValidResults();
    // Corr2 is the "None" correction, stored as CorrMode 2.
    form().Corr2->click(); // None
    ASSERT_EQ(station().settings.CorrMode, 2);
    const double zNone = station().results.Z;
    EXPECT_NEAR(zNone, 2.5, 1e-9);
    EXPECT_EQ(form().LabelZ->text(), fixed(zNone, 3, 2));

    // The factor is taken as the keys are typed, with no focus change needed.
    typeInto(form().RzNumericEdit5, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(station().settings.ManualFactor, 2.0);
    form().Corr1->click(); // Manual
    // Switching to Manual with a factor of 2 recomputes Z at once, from 2.5 to 5.0.
    EXPECT_NEAR(station().results.Z, 2 * zNone, 1e-9);
    EXPECT_EQ(form().LabelZ->text(), fixed(2 * zNone, 3, 2));

    // During a measurement the choice is stored and nothing is shown.
    station().ResultsValid = false;
    form().ClearResults();
    form().Corr2->click();
    EXPECT_EQ(station().settings.CorrMode, 2);
    EXPECT_EQ(form().LabelZ->text(), QStringLiteral("---"));

    // Each click flips CoeffMode[1]: from the value the test starts with, to 0 and back to 1.
    form().Coeff1->click();
    EXPECT_EQ(station().settings.CoeffMode[1], 0);
    form().Coeff1->click();
    EXPECT_EQ(station().settings.CoeffMode[1], 1);
}

TEST_F(DisplayOptions, ReferenceTemperatureItems)
{
    holdValidResults();
    // LabelR is reduced to the new RefT, while LabelRR keeps the raw R of 1.5.
    form().T20C1->trigger();
    EXPECT_DOUBLE_EQ(station().settings.RefT, 20.0);
    EXPECT_EQ(form().LabelR->text(), fixed(ReduceToRefT(1.5, 20.0, 25.0), 3, 3));
    EXPECT_EQ(form().LabelRR->text(), dec("1.500"));

    // Already showing 20.0: nothing is recomputed.
    form().ClearResults();
    // RefT is already 20, so the handler skips the recomputation and the cleared label stays
    // "---".
    form().T20C1->trigger();
    EXPECT_EQ(form().LabelR->text(), QStringLiteral("---"));
    form().T301->trigger();
    EXPECT_DOUBLE_EQ(station().settings.RefT, 30.0);
    EXPECT_EQ(form().LabelR->text(), fixed(ReduceToRefT(1.5, 30.0, 25.0), 3, 3));

    // The ambient item takes Ta to one decimal and keeps it within 0 .. 100: 23.46 gives 23.5, −2
    // gives 0, and 123 gives 100. The edit shows the same value.
    for (auto [ta, refT] : {std::pair{23.46, 23.5}, std::pair{-2.0, 0.0}, std::pair{123.0, 100.0}}) {
        station().results.Ta = ta;
        form().AmbientT1->trigger();
        EXPECT_DOUBLE_EQ(station().settings.RefT, refT) << ta;
        EXPECT_DOUBLE_EQ(form().RefTEdit->value(), refT) << ta;
    }
}

TEST_F(DisplayOptions, CurrentEditCapsAtOnceAndRaisesOnLeaving)
{
    typeInto(form().ISpinEdit, QStringLiteral("200"));
    // The upper bound of 80 applies while typing, so "200" is cut at once.
    EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("80"));
    EXPECT_EQ(station().settings.Icur, 80);

    // Whole numbers only: a decimal separator is not taken.
    for (const QString &sep : {QStringLiteral("."), QStringLiteral(","), QString(form().DecimalSep)}) {
        // Whatever the separator, the "4" typed before it stays, in the text and in Icur.
        typeInto(form().ISpinEdit, QStringLiteral("4") + sep);
        EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("4")) << sep.toStdString();
        EXPECT_EQ(station().settings.Icur, 4);
    }

    typeInto(form().ISpinEdit, QStringLiteral("0"));
    EXPECT_EQ(station().settings.Icur, 0); // kept as typed until the focus leaves
    focusOut(form().ISpinEdit);
    EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(station().settings.Icur, 1);

    // What the measurement does after a resistance reading of 3 Ohm.
    form().setCurrentMaximum(42);
    form().setCurrentValue(42);
    EXPECT_EQ(station().settings.Icur, 42);
    typeInto(form().ISpinEdit, QStringLiteral("50"));
    EXPECT_EQ(station().settings.Icur, 42);
    EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("42"));
}

TEST_F(DisplayOptions, MeasuringTimeAndTimeStepEdits)
{
    // The edit is in seconds and Tmeas is stored in milliseconds: 12.5 gives 12500.
    typeInto(form().TmSpinEdit, dec("12.5"));
    EXPECT_EQ(station().settings.Tmeas, 12500);
    typeInto(form().TmSpinEdit, QStringLiteral("250"));
    // "250" is brought down to 100 only when the focus leaves, giving a Tmeas of 100000.
    focusOut(form().TmSpinEdit);
    EXPECT_EQ(form().TmSpinEdit->value(), 100.0);
    EXPECT_EQ(station().settings.Tmeas, 100000);

    // The time step is not typed, only stepped by 20.
    QTest::keyClicks(form().TSpinEdit, QStringLiteral("7"));
    EXPECT_EQ(form().TSpinEdit->text(), QStringLiteral("20"));
    // One step raises Tstep by 20, from 20 to 40; ten more steps stop at 100.
    form().TSpinEdit->stepBy(1);
    EXPECT_EQ(station().settings.Tstep, 40);
    form().TSpinEdit->stepBy(10);
    EXPECT_EQ(station().settings.Tstep, 100);
}

TEST_F(DisplayOptions, ManualFactorField)
{
    holdValidResults();
    typeInto(form().RzNumericEdit5, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(station().settings.ManualFactor, 5.0); // used as typed until the focus leaves
    focusOut(form().RzNumericEdit5);
    EXPECT_EQ(form().RzNumericEdit5->text(), QStringLiteral("3"));
    // The field shows 3 after leaving, but the factor keeps the 5 read from the last key, because
    // the value is read on key events.
    EXPECT_DOUBLE_EQ(station().settings.ManualFactor, 5.0); // leaving raises no key event

    QTest::keyClick(form().RzNumericEdit5, Qt::Key_A, Qt::ControlModifier);
    // An emptied field shows 1, and the factor follows it to 1.0.
    QTest::keyClick(form().RzNumericEdit5, Qt::Key_Backspace);
    EXPECT_EQ(form().RzNumericEdit5->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(station().settings.ManualFactor, 1.0);

    form().RzNumericEdit5->setText(QStringLiteral("1.2.3")); // no number: reads 0, shows 1
    // setText fires no key event, so a bare key release is what makes the field read the text;
    // "1.2.3" reads as 0 and is shown and stored as 1.
    QTest::keyRelease(form().RzNumericEdit5, Qt::Key_Shift);
    EXPECT_EQ(form().RzNumericEdit5->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(station().settings.ManualFactor, 1.0);
}

TEST_F(DisplayOptions, PolarityCheckAndHeaterPeriod)
{
    // The menu item toggles CheckPolarity and shows the lamp with it; unlike ClearResults, it does
    // not require the internal connector.
    form().mnCheckPolarity->trigger();
    EXPECT_TRUE(station().settings.CheckPolarity);
    EXPECT_TRUE(form().LED_Polarity->isVisibleTo(&form())); // no connector condition here
    form().mnCheckPolarity->trigger();
    EXPECT_FALSE(station().settings.CheckPolarity);
    EXPECT_FALSE(form().LED_Polarity->isVisibleTo(&form()));

    const struct {
        const char *answer; // nullptr: Cancel
        int expected;
    } cases[] = {{"7.9", 7}, {"abc", 7}, {nullptr, 7}, {" 12 ", 12}, {"1e30", 12}, {"-3", -3}, {"0", 0}};
    for (const auto &c : cases) {
        if (c.answer)
            dialogs.inputs.push_back(dec(c.answer));
        form().mnHeaterPeriod->trigger();
        EXPECT_EQ(station().settings.CheckPolarityTime, c.expected) << (c.answer ? c.answer : "Cancel");
    }
    // The first prompt carries 8, the value held before any answer.
    EXPECT_EQ(dialogs.prompts.value(0), QStringLiteral("|Enter Heater on Period [sec]|8"));
}

} // namespace
} // namespace varnis::test
