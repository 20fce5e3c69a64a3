// Fixtures of the cooler tests: a data folder with base files, and the cooler selection over stand-in
// components of the main window, a recording view and a station.
#pragma once

#include "core/CoreTestSupport.h" // readable Qt strings in failures
#include "mainwin/CoolerSelection.h"
#include "mainwin/NumericEdit.h"
#include "measure/sequence/Station.h"
#include "support/FakeView.h"
#include "support/Files.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace varnis::test
{

// Gives each test its own temporary data folder with an empty base subfolder. The path helpers
// below all build on that folder.
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside SetUp ends the test before its body runs, so no test works without the
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("base")));
    }

    QString dataPath() const { return m_dir.path(); }
    // The base subfolder is appended here, so callers pass bare file names such as "nvxltd.tec".
    QString basePath(const QString &file) const { return m_dir.path() + QStringLiteral("/base/") + file; }
    // The INI file sits at the root of the data folder, beside base and not inside it.
    QString iniPath() const { return m_dir.path() + QStringLiteral("/Varnis2.INI"); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        varnis::test::writeFileBytes(path, bytes);
    }
    static QByteArray readFile(const QString &path) { return varnis::test::readFileBytes(path); }

private:
    // Because QTemporaryDir removes itself on destruction by default, each test's files disappear
    // with the fixture.
    QTemporaryDir m_dir;
};

// The record of the operator's manual example: every field distinct enough to be told apart.
inline const QByteArray SingleRecord = "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39";
// Fourteen numbers: one more than the single-stage records, because a two-stage record holds two
// pellet counts, read into Pellets1 and Pellets2.
inline const QByteArray TwoStageRecord = "20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25 0.4";
// A single-stage record that differs from SingleRecord, so a test can tell which of the two was
// read.
inline const QByteArray DefaultRecord = "30 30 30 30 1 127 1.4 1.4 1.6 2E-5 20 0.3 0.35";

// Builds every widget CoolerSelection needs as a child of window, hands them over through
// CoolerSelectionParts, and points the station at nvxltd.tec in the base folder.
class CoolerSelectionTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        // The station is built over view, and view is declared before it, so the view outlives the
        // station.
        station = std::make_unique<Station>(view);
        station->settings.BaseFile = QStringLiteral("nvxltd.tec");
        station->settings.DefBase = QStringLiteral("NVX_BASE");

        box = new QComboBox(&window);
        baseMenu = new QMenu(&window);
        editorAction = new QAction(QStringLiteral("TEC Base Editor"), &window);
        auto *group = new QActionGroup(&window);
        // The three checkable actions share an exclusive QActionGroup. Their index is the
        // CoolerType that the tests expect after a trigger.
        for (int i = 0; i < 3; ++i) {
            cmode[i] = new QAction(&window);
            cmode[i]->setCheckable(true);
            group->addAction(cmode[i]);
        }
        cmode[0]->setChecked(true);
        labelMode = new QLabel(&window);
        panel = new QWidget(&window);
        // The heat-sink panel starts hidden. The tests expect it to be visible only for type 1.
        panel->setVisible(false);
        coeff1 = new QCheckBox(&window);
        coeff1->setChecked(true);
        // SA, SB and SL show two decimals and KS shows nine. Apply takes values rounded to these
        // patterns, so 12.345 becomes 12.35.
        for (NumericEdit **e : {&SA, &SB, &SL}) {
            *e = new NumericEdit(panel);
            (*e)->setDisplayPattern(QStringLiteral("0.##;(0.##)"));
            (*e)->setValue(0);
        }
        KS = new NumericEdit(panel);
        KS->setDisplayPattern(QStringLiteral("0.#########"));
        KS->setValue(0);
        apply = new QPushButton(panel);

        CoolerSelectionParts parts;
        parts.TECListBox = box;
        parts.TECBase1 = baseMenu;
        parts.TECBase2 = editorAction;
        parts.CMode = {cmode[0], cmode[1], cmode[2]};
        parts.LabelMode = labelMode;
        parts.PanelHeatSink = panel;
        parts.Coeff1 = coeff1;
        parts.SA = SA;
        parts.SB = SB;
        parts.SL = SL;
        parts.KS = KS;
        parts.AppHSButton = apply;
        parts.editorOwner = &window;
        // The selection holds references to these widgets, to the station and to the view's dialog
        // recorder, so all of them must outlive it.
        selection = std::make_unique<CoolerSelection>(parts, *station, view.dlg,
                                                      CoolerFiles{dataPath(), iniPath(), QLatin1Char('.')});
    }

    // Releases the selection and then the station while window and its child widgets still exist,
    // so neither is destroyed after the widgets it points at.
    void TearDown() override
    {
        selection.reset();
        station.reset();
    }

    // Results that recompute without an error, so that a recompute shows up as a ShowResults call.
    void makeResultsValid()
    {
        // Sets every input the recompute reads, so that ShowResults runs and view.showCount counts
        // the call.
        MeasurementResults &r = station->results;
        r.Ta = 25;
        r.R = 2;
        r.Im = 40;
        r.AmpPlus = r.AmpMinus = 0.5;
        r.DUPlus = r.DUMinus = 2;
        r.TauPlus = r.TauMinus = 10;
        station->settings.CorrMode = 2;
        station->ResultsValid = true;
    }

    // Types into the cooler list's edit field, as the operator does (each change raises the event).
    void typeCooler(const QString &text) { box->setEditText(text); }

    // A reference into the station, so assigning sentinel() through it resets the cooler that the
    // selection writes.
    CoolerParams &cooler() { return station->cooler; }

    // The fake view records ShowResults calls (showCount), the Measure button state (mButtonOn),
    // edit values and shown dialogs.
    FakeView view;
    std::unique_ptr<Station> station;
    QWidget window;
    QComboBox *box;
    QMenu *baseMenu;
    QAction *editorAction;
    // Indexed by cooler type: 0, 1 or 2.
    QAction *cmode[3];
    QLabel *labelMode;
    QWidget *panel;
    QCheckBox *coeff1;
    NumericEdit *SA, *SB, *SL, *KS;
    QPushButton *apply;
    // Declared last, so it would also be destroyed first; TearDown resets it explicitly anyway.
    std::unique_ptr<CoolerSelection> selection;
};

} // namespace varnis::test
