// The cooler selection: base menu, cooler type, cooler list, record reading, heat sink and editor call.
#include "CoolerFixture.h"

#include "core/CoolerBase.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "mainwin/Addtype.h"

#include <QApplication>
#include <QTimer>
#include <array>

namespace varnis::test
{
namespace
{

// Puts all eighteen fields in one array so that a single EXPECT_EQ compares every field and prints
// both arrays on a mismatch. The pellet counts are widened to double. After Rho, the order is K,
// L, Diam, while records give L, Diam, K.
std::array<double, 18> fieldsOf(const CoolerParams &c)
{
    return {
        c.A,    c.B,  c.A1, c.B1, c.H, double(c.Pellets1), double(c.Pellets2), c.E, c.F, c.D, c.Rho, c.K, c.L,
        c.Diam, c.SA, c.SB, c.SL, c.KS};
}

// Values no record of the fixtures holds, so that every field read shows.
CoolerParams sentinel()
{
    CoolerParams c;
    // Every double field is set to 9 and both counts to 77. No fixture record holds these values,
    // so any field a read touches shows as changed.
    for (double *f : {&c.A, &c.B, &c.A1, &c.B1, &c.H, &c.E, &c.F, &c.D, &c.Rho, &c.K, &c.L, &c.Diam, &c.SA,
                      &c.SB, &c.SL, &c.KS})
        *f = 9;
    c.Pellets1 = 77;
    c.Pellets2 = 77;
    return c;
}

// The combo box's items in their shown order, so the sort order can be checked as a QStringList.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Type 0 lists only the [1stage] keys, sorted without regard to case ("alpha" comes before
// "Default"). The refill then selects and reads Default.
TEST_F(CoolerSelectionTest, RefillSelectsDefaultAndReadsItWithoutCorrections)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nZeta=" + SingleRecord + "\r\nDefault=" + DefaultRecord +
                                          "\r\nalpha=" + SingleRecord +
                                          "\r\n[2stage]\r\nbeta=" + TwoStageRecord + "\r\n");
    // Set to true first, so that clearing it is seen to come from reading Default.
    station->CorrectionsPossible = true;
    cooler() = sentinel();

    selection->FillCoolerList();

    EXPECT_EQ(itemsOf(box), (QStringList{"alpha", "Default", "Zeta"}));
    EXPECT_EQ(box->currentText(), "Default");
    // DefaultRecord traced: 30 30 30 30 give A, B, A1, B1; 1 is H; 127 is Pellets1; then E, F, D,
    // Rho; then 20 is L, 0.3 is Diam and 0.35 is K. Pellets2 and the heat-sink fields keep their
    // sentinels.
    CoolerParams expected{.A = 30,
                          .B = 30,
                          .A1 = 30,
                          .B1 = 30,
                          .H = 1,
                          .Pellets1 = 127,
                          .Pellets2 = 77,
                          .E = 1.4,
                          .F = 1.4,
                          .D = 1.6,
                          .Rho = 2E-5,
                          .K = 0.35,
                          .L = 20,
                          .Diam = 0.3,
                          .SA = 9,
                          .SB = 9,
                          .SL = 9,
                          .KS = 9};
    EXPECT_EQ(fieldsOf(cooler()), fieldsOf(expected));
    EXPECT_FALSE(station->CorrectionsPossible);
    // Reading Default left every value the view's edits hold at zero.
    for (double e : view.edits)
        EXPECT_EQ(e, 0.0);
    EXPECT_TRUE(view.dlg.shown.isEmpty());
}

// Covers the accepted record forms. A record without its last number gets K = 0.4, decimal commas
// read like points, and pellet counts are cut toward zero: 127.9 gives 127 and -3.5 gives -3.
TEST_F(CoolerSelectionTest, RecordFormsFillTheFieldsOfTheirSection)
{
    struct Case {
        const char *name;
        int type;
        QByteArray section, record;
        CoolerParams expected;
    };
    const std::array<Case, 6> cases{{
        {"full single stage",
         0,
         "1stage",
         SingleRecord,
         {.A = 12,
          .B = 12,
          .A1 = 14,
          .B1 = 14,
          .H = 0.7,
          .Pellets1 = 254,
          .Pellets2 = 77,
          .E = 1,
          .F = 1,
          .D = 1.5,
          .Rho = 1.7E-5,
          .K = 0.39,
          .L = 30,
          .Diam = 0.2,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
        {"legacy single stage",
         0,
         "1stage",
         "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2",
         {.A = 12,
          .B = 12,
          .A1 = 14,
          .B1 = 14,
          .H = 0.7,
          .Pellets1 = 254,
          .Pellets2 = 77,
          .E = 1,
          .F = 1,
          .D = 1.5,
          .Rho = 1.7E-5,
          .K = 0.4,
          .L = 30,
          .Diam = 0.2,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
        {"decimal commas, heat-sink type",
         1,
         "1stage",
         "12 12 14 14 0,7 254 1 1 1,5 1,7E-5 30 0,2 0,39",
         {.A = 12,
          .B = 12,
          .A1 = 14,
          .B1 = 14,
          .H = 0.7,
          .Pellets1 = 254,
          .Pellets2 = 77,
          .E = 1,
          .F = 1,
          .D = 1.5,
          .Rho = 1.7E-5,
          .K = 0.39,
          .L = 30,
          .Diam = 0.2,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
        {"two stage",
         2,
         "2stage",
         TwoStageRecord,
         {.A = 20,
          .B = 20,
          .A1 = 30,
          .B1 = 30,
          .H = 0.7,
          .Pellets1 = 31,
          .Pellets2 = 127,
          .E = 1,
          .F = 1,
          .D = 1.2,
          .Rho = 1.7E-5,
          .K = 0.4,
          .L = 40,
          .Diam = 0.25,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
        {"legacy two stage",
         2,
         "2stage",
         "20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25",
         {.A = 20,
          .B = 20,
          .A1 = 30,
          .B1 = 30,
          .H = 0.7,
          .Pellets1 = 31,
          .Pellets2 = 127,
          .E = 1,
          .F = 1,
          .D = 1.2,
          .Rho = 1.7E-5,
          .K = 0.4,
          .L = 40,
          .Diam = 0.25,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
        {"counts truncated toward zero",
         2,
         "2stage",
         "1 1 1 1 1 127.9 -3.5 1 1 1 1 1 1 1",
         {.A = 1,
          .B = 1,
          .A1 = 1,
          .B1 = 1,
          .H = 1,
          .Pellets1 = 127,
          .Pellets2 = -3,
          .E = 1,
          .F = 1,
          .D = 1,
          .Rho = 1,
          .K = 1,
          .L = 1,
          .Diam = 1,
          .SA = 9,
          .SB = 9,
          .SL = 9,
          .KS = 9}},
    }};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the whole base file with a single key, CX, in the case's section.
        writeFile(basePath("nvxltd.tec"), "[" + c.section + "]\r\nCX=" + c.record + "\r\n");
        station->settings.CoolerType = c.type;
        // Cleared before the read, so that setting it back to true is seen to come from the read.
        station->CorrectionsPossible = false;
        cooler() = sentinel();
        // Changing the edit text raises the change event that reads the record.
        typeCooler(QStringLiteral("CX"));
        EXPECT_EQ(fieldsOf(cooler()), fieldsOf(c.expected));
        EXPECT_TRUE(station->CorrectionsPossible);
        typeCooler(QString()); // reads nothing: the next case starts from a change of text again
    }
    EXPECT_TRUE(view.dlg.shown.isEmpty());
    EXPECT_TRUE(view.mButtonOn); // no failure on the way
}

// A "*" in place of the first or the last number causes one information box, and no field changes
// at all, unlike the malformed records below.
TEST_F(CoolerSelectionTest, MissingNumberIsReportedAndChangesNoField)
{
    for (const QByteArray &record : {QByteArray("* 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39"),
                                     QByteArray("12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 *")}) {
        SCOPED_TRACE(record.constData());
        writeFile(basePath("nvxltd.tec"), "[1stage]\r\nSTAR=" + record + "\r\n");
        station->CorrectionsPossible = true;
        cooler() = sentinel();
        view.dlg.shown.clear();
        typeCooler(QStringLiteral("STAR"));
        ASSERT_EQ(view.dlg.shown.size(), 1);
        EXPECT_EQ(view.dlg.shown[0].text, "Some parameters are missing.\n No corrections will be applied.");
        EXPECT_EQ(view.dlg.shown[0].caption, "Information ..");
        EXPECT_EQ(view.dlg.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(view.dlg.shown[0].icon, MsgIcon::Question);
        // The whole cooler still equals the sentinel, so a missing number writes nothing, not even
        // the fields before it.
        EXPECT_EQ(fieldsOf(cooler()), fieldsOf(sentinel()));
        EXPECT_FALSE(station->CorrectionsPossible);
        typeCooler(QString());
    }
}

// A key whose value is NONE, a prefix of a key ("alph") and empty text each read nothing.
// CorrectionsPossible stays as it was.
TEST_F(CoolerSelectionTest, NoRecordChangesNothing)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nNONEKEY=NONE\r\nalpha=" + SingleRecord + "\r\n");
    station->CorrectionsPossible = true;
    cooler() = sentinel();
    for (const QString &text : {QStringLiteral("NONEKEY"), QStringLiteral("alph"), QStringLiteral("")}) {
        SCOPED_TRACE(text.toStdString());
        typeCooler(text);
        EXPECT_EQ(fieldsOf(cooler()), fieldsOf(sentinel()));
        EXPECT_TRUE(station->CorrectionsPossible);
    }
    // A base file that does not exist holds no record either.
    station->settings.BaseFile = QStringLiteral("missing.tec");
    // The file named in the settings does not exist, so "alpha" finds no record, and no dialog
    // appears.
    typeCooler(QStringLiteral("alpha"));
    EXPECT_EQ(fieldsOf(cooler()), fieldsOf(sentinel()));
    EXPECT_TRUE(view.dlg.shown.isEmpty());
}

// Fields read before the bad number keep their new values, the base file is not rewritten and
// Measure is disabled. No dialog appears.
TEST_F(CoolerSelectionTest, MalformedNumberReachesTheFailureHandlerAndLeavesTheBaseFile)
{
    struct Case {
        const char *name;
        QByteArray record;
        // For example, 3 for the doubled blank: A, B and A1 change, and B1 keeps its sentinel.
        int fieldsRead; // leading fields of fieldsOf() that take new values
    };
    const std::array<Case, 3> cases{{
        {"doubled blank", "12 12 14  14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39", 3},
        {"letter", "12 12 14 14 0.7 254 1 x 1.5 1.7E-5 30 0.2 0.39", 7},
        {"field too many", "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39 5", 12},
    }};
    // The full record's values in fieldsOf order. Only the entries named by recordOrder are copied
    // into the expected array.
    const std::array<double, 18> full = fieldsOf(CoolerParams{.A = 12,
                                                              .B = 12,
                                                              .A1 = 14,
                                                              .B1 = 14,
                                                              .H = 0.7,
                                                              .Pellets1 = 254,
                                                              .Pellets2 = 77,
                                                              .E = 1,
                                                              .F = 1,
                                                              .D = 1.5,
                                                              .Rho = 1.7E-5,
                                                              .K = 0.39,
                                                              .L = 30,
                                                              .Diam = 0.2});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = "[1stage]\r\nBAD=" + c.record + "\r\n";
        writeFile(basePath("nvxltd.tec"), file);
        cooler() = sentinel();
        station->CorrectionsPossible = false;
        view.mButtonOn = true;

        typeCooler(QStringLiteral("BAD")); // through the box's change event
        EXPECT_FALSE(view.mButtonOn) << "the disconnected state disables Measure";
        // fieldsOf() order differs from record order after Rho; compare by the fields the case names.
        std::array<double, 18> expected = fieldsOf(sentinel());
        // Maps each record position to its fieldsOf index. In the letter case, seven fields are
        // read: indices 0 to 5 and 7 (A to Pellets1, then E), and F at index 8 keeps 9.
        const int recordOrder[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 11};
        for (int i = 0; i < c.fieldsRead; ++i)
            expected[recordOrder[i]] = full[recordOrder[i]];
        EXPECT_EQ(fieldsOf(cooler()), expected);
        EXPECT_FALSE(station->CorrectionsPossible);
        // Byte-for-byte comparison: the failure leaves the base file as it was written.
        EXPECT_EQ(readFile(basePath("nvxltd.tec")), file);
        // Called directly, the same record throws ConversionError. Through the box's change event
        // the test saw no exception, only the failure handling checked above.
        EXPECT_THROW(selection->LoadCoolerRecord(), ConversionError);
        typeCooler(QString());
    }
    EXPECT_TRUE(view.dlg.shown.isEmpty());
}

// Type 2 uses [2stage], which has no Default. The list shows its keys, nothing is selected, and
// the typed text stays. If that text is a key of the new section, its record is read; otherwise
// nothing is read.
TEST_F(CoolerSelectionTest, SectionWithoutDefaultKeepsTheShownText)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord +
                                          "\r\ngamma=" + SingleRecord + "\r\n[2stage]\r\nbeta=" +
                                          TwoStageRecord + "\r\nalpha=" + TwoStageRecord + "\r\n");
    selection->FillCoolerList();
    typeCooler(QStringLiteral("alpha"));
    ASSERT_EQ(cooler().Pellets1, 254);

    cmode[2]->trigger();
    EXPECT_EQ(itemsOf(box), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->currentText(), "alpha");
    EXPECT_EQ(cooler().Pellets2, 127) << "the shown text is a key of the new section: its record is read";

    cmode[0]->trigger();
    // gamma is a [1stage] key but not a [2stage] key, so after the switch the text stays and
    // nothing is read.
    typeCooler(QStringLiteral("gamma"));
    cooler() = sentinel();
    cmode[2]->trigger();
    EXPECT_EQ(box->currentText(), "gamma");
    EXPECT_EQ(fieldsOf(cooler()), fieldsOf(sentinel()));
}

// Runs through types 2, 1 and 0. For each, it checks the stored type, the checked action, panel
// visibility (type 1 only), Coeff1 being enabled (all but type 2), the label and the sorted list
// of the matching section.
TEST_F(CoolerSelectionTest, CoolerTypeSetsPanelJouleHeatingLabelAndSection)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord +
                                          "\r\n[2stage]\r\nDefault=" + TwoStageRecord +
                                          "\r\nbeta=" + TwoStageRecord + "\r\n");
    const char *labels[] = {"Mode : Single Stage", "Mode : Single Stage + Heat Sinkbreak",
                            "Mode : Two Stage"};
    const QStringList lists[] = {{"alpha", "Default"}, {"alpha", "Default"}, {"beta", "Default"}};
    for (int type : {2, 1, 0}) {
        SCOPED_TRACE(type);
        // Coeff1's check is set opposite to any likely default, so the test sees that the handler
        // leaves it untouched.
        coeff1->setChecked(type != 1); // the check is not the handler's business
        cmode[type]->trigger();
        EXPECT_EQ(station->settings.CoolerType, type);
        EXPECT_TRUE(cmode[type]->isChecked());
        EXPECT_EQ(panel->isVisibleTo(&window), type == 1);
        EXPECT_EQ(coeff1->isEnabled(), type != 2);
        EXPECT_EQ(coeff1->isChecked(), type != 1);
        EXPECT_EQ(labelMode->text(), labels[type]);
        EXPECT_EQ(itemsOf(box), lists[type]);
        EXPECT_EQ(box->currentText(), "Default");
    }
    // The checked type again: it stays checked and the selection returns to "Default".
    typeCooler(QStringLiteral("alpha"));
    // Reading alpha set CorrectionsPossible. The later return to Default must clear it again.
    ASSERT_TRUE(station->CorrectionsPossible);
    cmode[0]->trigger();
    EXPECT_TRUE(cmode[0]->isChecked());
    EXPECT_EQ(box->currentText(), "Default");
    EXPECT_FALSE(station->CorrectionsPossible);
}

// A type change, a list choice and Apply each recompute once, but only while results are valid.
// The refill alone never recomputes.
TEST_F(CoolerSelectionTest, TypeListAndApplyRecomputeValidResults)
{
    writeFile(basePath("nvxltd.tec"),
              "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord + "\r\n");
    selection->FillCoolerList();
    EXPECT_EQ(view.showCount, 0) << "the refill itself recomputes nothing";
    cmode[1]->trigger();
    EXPECT_EQ(view.showCount, 0) << "results that are not valid are not shown";

    makeResultsValid();
    cmode[0]->trigger();
    EXPECT_EQ(view.showCount, 1);
    typeCooler(QStringLiteral("alpha"));
    EXPECT_EQ(view.showCount, 2);
    apply->click();
    EXPECT_EQ(view.showCount, 3);
    EXPECT_TRUE(view.mButtonOn);
}

// The panel's edits reach the cooler only on Apply, rounded to each edit's display pattern. A
// record read leaves them alone.
TEST_F(CoolerSelectionTest, ApplyTakesTheHeatSinkValuesAsShown)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nalpha=" + SingleRecord + "\r\n");
    SA->setText(QStringLiteral("12.345"));
    SB->setText(QStringLiteral("7"));
    SL->setText(QStringLiteral("1,5"));
    KS->setText(QStringLiteral("0.01234567891"));
    EXPECT_EQ(cooler().SA, 0.0) << "only Apply takes them";

    apply->click();
    EXPECT_EQ(cooler().SA, 12.35);
    EXPECT_EQ(cooler().SB, 7.0);
    EXPECT_EQ(cooler().SL, 1.5);
    // Nine decimals: 0.01234567891 becomes 0.012345679.
    EXPECT_EQ(cooler().KS, 0.012345679);

    typeCooler(QStringLiteral("alpha"));
    EXPECT_EQ(cooler().A, 12.0);
    EXPECT_EQ(cooler().SA, 12.35) << "a record does not touch the heat sink";
}

// Items keep the INI's order (Zeta, NVX_BASE, Alpha), not a sorted order. Only the item equal to
// DefBase is checked.
TEST_F(CoolerSelectionTest, BaseMenuListsTheBasesInFileOrderAndChecksDefBase)
{
    writeFile(iniPath(), "[ListTECBASE]\r\nZeta=z.tec\r\nNVX_BASE=nvxltd.tec\r\nAlpha=a.tec\r\n");
    selection->BuildBaseMenu();
    const QList<QAction *> items = baseMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Zeta");
    EXPECT_EQ(items[1]->text(), "NVX_BASE");
    EXPECT_EQ(items[2]->text(), "Alpha");
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
}

TEST_F(CoolerSelectionTest, DefBaseOfAnotherCaseOrNoKeyChecksNoItem)
{
    // At start a base name that is no key of ListTECBASE gives "nvxltd.tec" (the menu's own default
    // differs, below); the INI finds a key of another case, the menu does not check it.
    const struct {
        QByteArray defBase;
        const char *baseFile;
    } cases[] = {{"nvx_base", "main.tec"}, {"NoSuch", "nvxltd.tec"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.defBase.constData());
        baseMenu->clear();
        writeFile(iniPath(), "[General]\r\nDefBase=" + c.defBase +
                                 "\r\n[ListTECBASE]\r\nNVX_BASE=main.tec\r\nOther=other.tec\r\n");
        bool showR = true;
        // LoadSettings finds "nvx_base" as a key regardless of case and takes main.tec. "NoSuch"
        // finds nothing and falls back to nvxltd.tec.
        LoadSettings(IniFile(iniPath()), station->settings, showR);
        EXPECT_EQ(station->settings.DefBase, c.defBase);
        EXPECT_EQ(station->settings.BaseFile, c.baseFile);
        selection->BuildBaseMenu();
        // Both keys are listed, but the menu compares names with case, so neither item is checked.
        ASSERT_EQ(baseMenu->actions().size(), 2);
        for (QAction *item : baseMenu->actions())
            EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    }
    // With no [ListTECBASE] section, the rebuilt menu has no items.
    writeFile(iniPath(), "[General]\r\n");
    baseMenu->clear();
    selection->BuildBaseMenu();
    EXPECT_TRUE(baseMenu->actions().isEmpty());
}

// Choosing a base stores its name and file and refills the list from that file. Choosing the
// checked base again changes nothing.
TEST_F(CoolerSelectionTest, ChoosingABaseSwitchesTheFileAndRefillsTheList)
{
    writeFile(iniPath(), "[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\nOther=other.tec\r\n");
    writeFile(basePath("nvxltd.tec"),
              "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord + "\r\n");
    writeFile(basePath("other.tec"),
              "[1stage]\r\nDefault=" + SingleRecord + "\r\nbeta=" + DefaultRecord + "\r\n");
    selection->BuildBaseMenu();
    selection->FillCoolerList();
    QAction *other = baseMenu->actions().at(1);

    other->trigger();
    EXPECT_TRUE(other->isChecked());
    EXPECT_FALSE(baseMenu->actions().at(0)->isChecked());
    EXPECT_EQ(station->settings.DefBase, "Other");
    EXPECT_EQ(station->settings.BaseFile, "other.tec");
    EXPECT_EQ(itemsOf(box), (QStringList{"beta", "Default"}));
    // 254 is SingleRecord's Pellets1, which is the Default of other.tec.
    EXPECT_EQ(cooler().Pellets1, 254) << "the Default record of the other base";

    // A click on the checked base does nothing at all.
    station->settings.BaseFile = QStringLiteral("untouched.tec");
    other->trigger();
    EXPECT_TRUE(other->isChecked());
    EXPECT_EQ(station->settings.BaseFile, "untouched.tec");

    // A base whose key vanished after the menu was built takes the menu's default file name.
    writeFile(iniPath(), "[ListTECBASE]\r\nOther=other.tec\r\n");
    // NVX_BASE is no longer in the INI, so the file becomes nvxltd_new.tec. That file does not
    // exist, so the list is left empty.
    baseMenu->actions().at(0)->trigger();
    EXPECT_EQ(station->settings.DefBase, "NVX_BASE");
    EXPECT_EQ(station->settings.BaseFile, "nvxltd_new.tec");
    EXPECT_TRUE(box->count() == 0);
}

// Runs the given steps on the base editor once it is up, then closes it.
void onEditor(const std::function<void(TTypeForm &)> &steps)
{
    // A zero timer fires at the first event-loop pass, which happens inside the modal editor's
    // loop, so activeModalWidget is the editor. RzButton2Click then closes it and the trigger
    // returns.
    QTimer::singleShot(0, [steps] {
        auto *form = qobject_cast<TTypeForm *>(QApplication::activeModalWidget());
        EXPECT_NE(form, nullptr);
        if (!form)
            return;
        steps(*form);
        form->RzButton2Click();
    });
}

// The editor deletes alpha while alpha is selected. The refilled list lacks it, nothing is
// selected, Default's record stays in force, and no recompute follows even though the results are
// valid.
TEST_F(CoolerSelectionTest, EditorDeletingTheSelectedCoolerLeavesDefaultInForce)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord +
                                          "\r\nbeta=" + SingleRecord + "\r\n");
    selection->FillCoolerList();
    typeCooler(QStringLiteral("alpha"));
    ASSERT_TRUE(station->CorrectionsPossible);
    makeResultsValid();

    // Sets the editor's key to alpha, then clicks RzButton1.
    onEditor([](TTypeForm &form) {
        form.ID->setEditText(QStringLiteral("alpha"));
        form.RzButton1Click();
    });
    editorAction->trigger();

    EXPECT_EQ(itemsOf(box), (QStringList{"beta", "Default"}));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(cooler().A, 30.0) << "the record of Default stays in force";
    EXPECT_FALSE(station->CorrectionsPossible);
    EXPECT_EQ(view.showCount, 0) << "no recompute follows the editor";
    EXPECT_TRUE(view.mButtonOn);
}

// Saving a changed A for the selected key keeps alpha selected, and the selection reads the new
// record (A = 15). A "Completed!" message is the last dialog shown.
TEST_F(CoolerSelectionTest, EditorKeepsTheSelectedCoolerAndItsNewNumbers)
{
    writeFile(basePath("nvxltd.tec"),
              "[1stage]\r\nDefault=" + DefaultRecord + "\r\nalpha=" + SingleRecord + "\r\n");
    selection->FillCoolerList();
    typeCooler(QStringLiteral("alpha"));

    onEditor([](TTypeForm &form) {
        form.ID->setEditText(QStringLiteral("alpha"));
        form.A->setText(QStringLiteral("15"));
        form.TypeAddBtnClick();
    });
    editorAction->trigger();

    EXPECT_EQ(box->currentText(), "alpha");
    EXPECT_EQ(cooler().A, 15.0);
    EXPECT_TRUE(station->CorrectionsPossible);
    ASSERT_FALSE(view.dlg.shown.isEmpty());
    EXPECT_EQ(view.dlg.shown.last().text, "Completed!");
}

} // namespace
} // namespace varnis::test
