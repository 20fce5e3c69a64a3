// A whole measurement pressed through the Measure button against the simulated instrument.
#include "MainWindowFixture.h"

#include "core/Numbers.h"
#include "history/window/TfrmReport.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "measure/calc/FigureOfMerit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QValueAxis>

namespace varnis::test
{
namespace
{

using MeasurementWindow = MainWindowTest;

TEST_F(MeasurementWindow, MeasureShowsTheResultsInTheirFixedForms)
{
    // The simulator supplies the values the results must show; Ta 23.46 drives the temperature and
    // reduction checks below.
    sim::SimConfig config;
    config.tau = 0.1; // short pause between the polarities
    config.Z = 2.5;
    config.R = 1.5;
    config.Ta = 23.46;
    attachInstrument(config);
    // The ini selects correction mode 2, lists two cooler bases (only nvxltd.tec is written) and
    // sets a 1000 ms measurement at 40 mA.
    writeFile(iniPath(), "[General]\r\nCorrMode=2\r\n[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\nOld=old.tec\r\n"
                         "[Parameters]\r\nTmeas=1000\r\nT=20\r\nIcur=40\r\n");
    QDir(dataFolder()).mkpath(QStringLiteral("base"));
    writeFile(dataFolder() + QStringLiteral("/base/nvxltd.tec"),
              "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n");
    start();
    // The cooler base was read during the creation: its menu, the list and the record of "Default".
    ASSERT_EQ(form().TECBase1->actions().size(), 2);
    // Both listed bases become menu actions, and the one whose file exists is checked.
    EXPECT_EQ(form().TECBase1->actions()[0]->text(), QStringLiteral("NVX_BASE"));
    EXPECT_TRUE(form().TECBase1->actions()[0]->isChecked());
    EXPECT_EQ(form().TECListBox->currentText(), QStringLiteral("Default"));
    // 254 is the sixth field of the "Default" record.
    EXPECT_EQ(station().cooler.Pellets1, 254);
    // This device number shows up in the history row below.
    form().edNumber->setText(QStringLiteral("17"));
    ASSERT_TRUE(form().MButton->isEnabled());

    QTest::mouseClick(form().MButton, Qt::LeftButton);
    // On a timeout, the status pane text is printed to show where the sequence stopped.
    ASSERT_TRUE(waitUntil([&] {
        return station().sequence().state() == SequenceState::Idle && station().ResultsValid;
    })) << form().RzStatusPane2->text().toStdString();
    EXPECT_EQ(form().MButton->text(), QStringLiteral("Measure"));
    EXPECT_TRUE(form().MButton->isEnabled());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    const MeasurementResults &r = station().results;
    // Expected texts use the window's own decimal separator, so the test does not depend on the
    // locale.
    const QChar sep = form().DecimalSep;
    const auto fixed = [&](double v, int P, int D) { return FixedText(v, P, D, sep); };
    const auto dec = [&](const char *t) { return QString::fromLatin1(t).replace(QLatin1Char('.'), sep); };
    EXPECT_EQ(form().LabelTC->text(), dec("23.5"));
    // 23.46 °C shows as 23.5, and 23.46 + 273.15 = 296.61 K shows as 296.6.
    EXPECT_EQ(form().LabelTK->text(), dec("296.6"));
    EXPECT_EQ(form().LabelRR->text(), dec("1.500"));
    EXPECT_EQ(form().LabelR->text(), dec("1.530")); // 1.5 reduced from 23.46 to 27 degC
    EXPECT_EQ(form().LabelZ->text(), fixed(r.Z, 3, 2));
    EXPECT_EQ(form().LabelTime->text(), fixed(r.Tau, 3, 2));
    // Z and Tau come from fitted simulator data, so they are checked within tolerances, while
    // their texts are checked exactly against FixedText.
    EXPECT_NEAR(r.Z, 2.5, 0.25);
    EXPECT_NEAR(r.Tau, 0.1, 0.03);
    // A DTmax of -1 is shown as three dashes instead of a number.
    EXPECT_EQ(form().LabelDT->text(), r.DTmax == -1 ? QStringLiteral("---") : fixed(r.DTmax, 3, 1));
    EXPECT_EQ(form().LabelZPM->text(), QStringLiteral("Figure-of-Merit (+/-) : ") + fixed(r.ZPlus, 3, 2) +
                                           QStringLiteral(" / ") + fixed(r.ZMinus, 3, 2) +
                                           QStringLiteral(" , 1000/K"));
    EXPECT_EQ(form().LabelTimePM->text(), QStringLiteral("Time Constant (+/-) : ") + fixed(r.TauPlus, 3, 2) +
                                              QStringLiteral(" / ") + fixed(r.TauMinus, 3, 2) +
                                              QStringLiteral(" , sec"));

    // Both series on the chart, in seconds, with their fits.
    form().flushChart();
    // Tmeas=1000 gives 50 points per polarity, with the last at 1.0 s, so the x values are in
    // seconds.
    EXPECT_EQ(form().Series1->count(), 50);
    EXPECT_EQ(form().Series3->count(), 50);
    EXPECT_GT(form().Series2->count(), 0);
    EXPECT_GT(form().Series4->count(), 0);
    EXPECT_NEAR(form().Series1->at(49).x(), 1.0, 1e-9);
    EXPECT_NEAR(form().BottomAxis->max(), 1.0, 0.05);
    // The left axis ends at 1.5 times the sequence's ChartYMax.
    EXPECT_DOUBLE_EQ(form().LeftAxis->max(), 1.5 * station().sequence().ChartYMax);

    // The row went to the history window.
    const TfrmReport *history = form().historyWindow();
    ASSERT_EQ(station().history, history);
    ASSERT_EQ(history->mem.rows().size(), 1);
    EXPECT_EQ(history->mem.rows()[0].DeviceNum, QStringLiteral("17"));
    EXPECT_EQ(history->mem.rows()[0].Name, QStringLiteral("Default"));
    // The device identity combines the instrument's model text with the serial number from
    // attachInstrument.
    EXPECT_EQ(history->DevID, QStringLiteral("KR7750-111 s/n VS000042"));

    // A changed reference temperature recomputes the reduced resistance only.
    form().T20C1->trigger();
    // T20C1 sets the reference temperature to 20 °C, so only the reduced value is recomputed from
    // Ta; the measured text stays 1.500.
    EXPECT_EQ(form().LabelR->text(), fixed(ReduceToRefT(r.R, 20.0, r.Ta), 3, 3));
    EXPECT_EQ(form().LabelRR->text(), dec("1.500"));
}

TEST_F(MeasurementWindow, ClosingDuringAPolarityCheckWaitsForTheHeaterWorker)
{
    sim::SimConfig config;
    config.tau = 0.1;
    // connector = 1 makes the instrument report an internal connector, which is what shows the
    // polarity LED.
    config.connector = 1;
    attachInstrument(config);
    writeFile(iniPath(), "[Parameters]\r\nTmeas=2000\r\nT=20\r\nCheckPolarity=1\r\nCheckPolarityTime=30\r\n");
    start();
    ASSERT_TRUE(waitUntil([&] { return station().device.InternalConnector; }));
    EXPECT_TRUE(form().LED_Polarity->isVisibleTo(&form()));

    form().MButton->click();
    // Closing is requested only once the heater worker has started, so close() must stop it and
    // return.
    ASSERT_TRUE(waitUntil([&] { return station().sequence().heaterWorkerRunning(); }));
    ASSERT_TRUE(form().close());
    EXPECT_FALSE(station().sequence().heaterWorkerRunning());
    // The ini file must still exist after the close while the worker was running.
    EXPECT_TRUE(QFile::exists(iniPath()));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A selected single-stage cooler feeds the heat-loss corrections of a real measurement: at 25 degC,
// 2.0 Ohm and 40 mA its three terms and k are the known values of that cooler.
TEST_F(MeasurementWindow, SelectedCoolerGivesItsCorrectionTerms)
{
    sim::SimConfig config;
    config.tau = 0.1;
    config.R = 2.0;
    config.Ta = 25.0;
    attachInstrument(config);
    // CoolerType=0 and DefBase=LAB select the single-stage records in lab.tec, and CorrMode=0 is
    // expected to check Corr0.
    writeFile(iniPath(), "[General]\r\nCorrMode=0\r\nCoeffMode=111\r\nCoolerType=0\r\nDefBase=LAB\r\n"
                         "[ListTECBASE]\r\nLAB=lab.tec\r\n[Parameters]\r\nTmeas=1000\r\nT=20\r\nIcur=40\r\n");
    QDir(dataFolder()).mkpath(QStringLiteral("base"));
    writeFile(dataFolder() + QStringLiteral("/base/lab.tec"),
              "[1stage]\r\nDefault=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
              "T30=30 30 30 30 0.8 127 1 1 1.5 1.7E-5 100 0.5 0.4\r\n");
    start();
    form().TECListBox->setCurrentIndex(form().TECListBox->findText(QStringLiteral("T30")));
    // Choosing T30 in the list loads its record: 127 pellets, against 254 for "Default".
    ASSERT_EQ(station().cooler.Pellets1, 127);
    ASSERT_TRUE(station().CorrectionsPossible);

    QTest::mouseClick(form().MButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return station().sequence().state() == SequenceState::Idle && station().ResultsValid;
    })) << form().RzStatusPane2->text().toStdString();
    // The measurement current comes from Icur=40 in the ini.
    ASSERT_DOUBLE_EQ(station().results.Im, 40);

    EXPECT_TRUE(form().Corr0->isChecked());
    // The three correction terms are the known values for T30 at 25 °C, 2.0 Ohm and 40 mA.
    EXPECT_NEAR(form().NumericEdit2->value(), 0.1172237, 1e-6);
    EXPECT_NEAR(form().NumericEdit3->value(), -0.0450471, 1e-6);
    EXPECT_NEAR(form().NumericEdit4->value(), 0.00873365, 1e-7);
    // The displayed k and the stored CorrFactor must agree.
    EXPECT_NEAR(form().NumericEdit1->value(), 1.18014, 1e-5);
    EXPECT_NEAR(station().results.CorrFactor, 1.18014, 1e-5);
}

} // namespace
} // namespace varnis::test
