// The base editor "Add TE Cooler": opening, loading, the records it writes, refusals and Delete.
#include "CoolerFixture.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "mainwin/Addtype.h"

#include <QRadioButton>
#include <QtTest/QTest>
#include <memory>

namespace varnis::test
{
namespace
{

// Opens the editor on a base file that the test writes beforehand; message boxes go to FakeDialogs
// and load errors to the errors list.
class AddtypeTest : public DataFolderTest
{
protected:
    // decimalSep is the separator the editor shows and writes; an empty file means the standard
    // base path.
    std::unique_ptr<TTypeForm> open(QChar decimalSep = QLatin1Char('.'), const QString &file = {})
    {
        CoolerEditorSetup setup;
        setup.baseFilePath = file.isEmpty() ? basePath("nvxltd.tec") : file;
        setup.decimalSep = decimalSep;
        setup.dialogs = &dialogs;
        setup.onError = [this](std::exception_ptr e) { errors.push_back(e); };
        auto form = std::make_unique<TTypeForm>(setup);
        form->show();
        return form;
    }

    // What the operator types, key by key, into an edit emptied first.
    static void type(QWidget *edit, const QString &text)
    {
        // Only a QLineEdit is emptied; on any other widget the keys are added to the text it
        // already holds.
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->clear();
        QTest::keyClicks(edit, text);
    }

    static void typeId(TTypeForm &form, const QString &text)
    {
        form.ID->lineEdit()->clear();
        QTest::keyClicks(form.ID->lineEdit(), text);
    }

    // The single-stage example in the operator's units, with the machine's decimal separator.
    static void enterExample(TTypeForm &form, QChar sep, const QString &tc)
    {
        // Gives "0." or "0,", so every decimal in the example uses the separator under test.
        const QString half = QStringLiteral("0%1").arg(sep);
        const std::pair<NumericEdit *, QString> entries[] = {{form.A, "12"},
                                                             {form.B, "12"},
                                                             {form.A1, "14"},
                                                             {form.B1, "14"},
                                                             {form.H, half + "7"},
                                                             {form.C, "254"},
                                                             {form.E, "1"},
                                                             {form.F, "1"},
                                                             {form.D, QStringLiteral("1%1").arg(sep) + "5"},
                                                             {form.TR, QStringLiteral("1%1").arg(sep) + "7"},
                                                             {form.L, "30"},
                                                             {form.T, half + "031"},
                                                             {form.TC, tc}};
        for (const auto &[edit, text] : entries)
            type(edit, text);
    }

    static QStringList itemsOf(const QComboBox *box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    static QStringList shown(const TTypeForm &f)
    {
        QStringList texts;
        // The thirteen texts in the order of the single-stage record.
        for (NumericEdit *e : {f.A, f.B, f.A1, f.B1, f.H, f.C, f.E, f.F, f.D, f.TR, f.L, f.T, f.TC})
            texts << e->text();
        return texts;
    }

    FakeDialogs dialogs;
    std::vector<std::exception_ptr> errors;
};

// [1stage] holds Default and ABC, [2stage] holds Default and TWO, with CRLF line ends.
const QByteArray StandardBase = "[1stage]\r\nDefault=" + DefaultRecord + "\r\nABC=" + SingleRecord +
                                "\r\n[2stage]\r\nDefault=" + TwoStageRecord + "\r\nTWO=" + TwoStageRecord +
                                "\r\n";

TEST_F(AddtypeTest, OpensInSingleStageOnNewWithoutDefault)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    auto form = open();
    EXPECT_EQ(form->windowTitle(), "Add TE Cooler");
    EXPECT_TRUE(form->RadioButton1->isChecked());
    // The list leaves out Default, and New is the shown text without being an item.
    EXPECT_EQ(itemsOf(form->ID), QStringList{"ABC"});
    EXPECT_EQ(form->ID->currentText(), "New");
    EXPECT_EQ(shown(*form), QStringList(13, "0")) << "L shows 50 only until the load of New";
    EXPECT_TRUE(form->C->isVisibleTo(form.get()));
    EXPECT_FALSE(form->TEC->isVisibleTo(form.get()));
    EXPECT_FALSE(form->TEH->isVisibleTo(form.get()));

    // Add with every field at zero is refused: the focus goes to A1, and neither the file nor the
    // messages change.
    form->TypeAddBtn->click();
    EXPECT_EQ(form->focusWidget(), form->A1) << "the first edit of the check order";
    EXPECT_EQ(readFile(basePath("nvxltd.tec")), StandardBase);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AddtypeTest, TypingAnIdLoadsOnlyAStoredKey)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    auto form = open();
    form->ID->setEditText(QStringLiteral("ABC"));
    // What ABC's record shows; T reads 0.031 although 0.20 is stored.
    const QStringList abc{"12", "12", "14", "14", "0.7", "254", "1", "1", "1.5", "1.7", "30", "0.031", "390"};
    ASSERT_EQ(shown(*form), abc) << "the cross-section comes from the stored diameter 0.2";

    // With the focus in the box, as when the operator types: nothing completes the typed text.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ID->setFocus();
    form->ID->lineEdit()->clear();
    EXPECT_EQ(shown(*form), abc) << "an empty ID loads nothing";
    QTest::keyClicks(form->ID->lineEdit(), "A");
    // A typed prefix that is not a stored key shows zeros; only the whole key ABC loads.
    EXPECT_EQ(shown(*form), QStringList(13, "0"));
    QTest::keyClicks(form->ID->lineEdit(), "B");
    EXPECT_EQ(shown(*form), QStringList(13, "0"));
    QTest::keyClicks(form->ID->lineEdit(), "C");
    EXPECT_EQ(shown(*form), abc);

    // Twenty-six letters are cut to the first 22.
    typeId(*form, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(form->ID->currentText(), "ABCDEFGHIJKLMNOPQRSTUV") << "22 characters at most";
    EXPECT_TRUE(errors.empty());
}

TEST_F(AddtypeTest, WritesTheRecordByteForByte)
{
    // TC 390 is written as 0.39 and 400 as 0.4, dropping the trailing zero, while T keeps two
    // decimals as 0.20; with a comma separator every decimal point in the record becomes a comma,
    // the exponent form included.
    const struct {
        QChar sep;
        const char *tc;
        QByteArray record;
    } cases[] = {
        {QLatin1Char('.'), "390", "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39"},
        {QLatin1Char('.'), "400", "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.4"},
        {QLatin1Char(','), "400", "12 12 14 14 0,7 254 1 1 1,5 1,7E-5 30 0,20 0,4"},
    };
    // The base has no ABC, so X1 is appended at the end of [1stage], ahead of [2stage].
    const QByteArray before =
        "[1stage]\r\nDefault=" + DefaultRecord + "\r\n[2stage]\r\nTWO=" + TwoStageRecord + "\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record.constData());
        writeFile(basePath("nvxltd.tec"), before);
        dialogs.shown.clear();
        auto form = open(c.sep);
        typeId(*form, QStringLiteral("X1"));
        enterExample(*form, c.sep, QString::fromLatin1(c.tc));
        form->TypeAddBtn->click();

        EXPECT_EQ(readFile(basePath("nvxltd.tec")), "[1stage]\r\nDefault=" + DefaultRecord +
                                                        "\r\nX1=" + c.record +
                                                        "\r\n[2stage]\r\nTWO=" + TwoStageRecord + "\r\n");
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, "Completed!");
        EXPECT_EQ(dialogs.shown[0].caption, "Information ...");
        EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
        // After a write the list is refilled with Default included, unlike the list built when the
        // editor opens.
        EXPECT_EQ(itemsOf(form->ID), (QStringList{"Default", "X1"}))
            << "the refill after writing keeps Default";
        EXPECT_EQ(form->ID->currentText(), "X1");
        EXPECT_EQ(form->TC->text(), QString::fromLatin1(c.tc));
    }
}

TEST_F(AddtypeTest, FirstRecordOfAFreshDataFolderMakesTheBaseFolder)
{
    // Neither the folders nor the file exist; the first Add creates both and writes a base that
    // holds only the new key.
    const QString file = dataPath() + QStringLiteral("/fresh/base/nvxltd.tec");
    auto form = open(QLatin1Char('.'), file);
    typeId(*form, QStringLiteral("X1"));
    enterExample(*form, QLatin1Char('.'), QStringLiteral("390"));
    form->TypeAddBtn->click();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(file), "[1stage]\r\nX1=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39\r\n");
}

TEST_F(AddtypeTest, LoadedTextsTheOperatorLeftAloneAreWrittenBackUnchanged)
{
    // A base written elsewhere: texts beyond the edits' patterns and ranges.
    const QByteArray foreign = "150 12 14 14 0.755 254 1 1 1.5 1.7E-5 30.125 0.20 0.39";
    // A at 150 is above what B accepts, and H and L have three decimals; once loaded, each is
    // shown as stored, in the chosen separator.
    for (const QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        writeFile(basePath("nvxltd.tec"), "[1stage]\r\nFOREIGN=" + foreign + "\r\n");
        auto form = open(sep);
        form->ID->setEditText(QStringLiteral("FOREIGN"));
        QString h = QStringLiteral("0.755");
        h.replace(QLatin1Char('.'), sep);
        ASSERT_EQ(form->A->text(), "150");
        ASSERT_EQ(form->H->text(), h);

        // The focus passing through an untouched edit leaves its text alone; typing is tidied.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // Moving the focus through A and H without typing keeps their loaded texts.
        form->A->setFocus();
        form->H->setFocus();
        type(form->E, QStringLiteral("1") + sep + QStringLiteral("236"));
        form->B->setFocus();
        // B typed as 150 is clamped to 99 once the focus moves on to F.
        type(form->B, QStringLiteral("150"));
        form->F->setFocus();
        EXPECT_EQ(form->A->text(), "150");
        EXPECT_EQ(form->B->text(), "99") << "a typed text is brought into range on leaving";

        form->TypeAddBtn->click();
        // Untouched fields go out as loaded; E, typed as 1.236, goes out as 1.24 and then shows
        // that way.
        QByteArray expected = "150 99 14 14 0.755 254 1.24 1 1.5 1.7E-5 30.125 0.20 0.39";
        if (sep == QLatin1Char(','))
            expected.replace('.', ',');
        EXPECT_EQ(readFile(basePath("nvxltd.tec")), "[1stage]\r\nFOREIGN=" + expected + "\r\n");
        EXPECT_EQ(form->A->text(), "150");
        EXPECT_EQ(form->E->text(), QStringLiteral("1") + sep + QStringLiteral("24"))
            << "the typed text shows as written";
        EXPECT_TRUE(errors.empty());
    }
}

// On the first click A is tidied to 9.88 and L to 1000, yet nothing is written because D is empty
// and shows 0; the second click writes C as 1254 without a grouping character.
TEST_F(AddtypeTest, TypedTextsAreTidiedBeforeTheZeroCheckAndWriting)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    auto form = open();
    form->ID->setEditText(QStringLiteral("ABC"));
    type(form->A, QStringLiteral("9.876"));
    type(form->C, QStringLiteral("1254"));
    type(form->L, QStringLiteral("1500"));
    type(form->D, QStringLiteral(""));
    form->TypeAddBtn->click();
    EXPECT_EQ(form->focusWidget(), form->D) << "an emptied edit shows 0 and is refused";
    EXPECT_EQ(readFile(basePath("nvxltd.tec")), StandardBase);
    EXPECT_EQ(form->A->text(), "9.88");
    EXPECT_EQ(form->L->text(), "1000");

    type(form->D, QStringLiteral("1.5"));
    form->TypeAddBtn->click();
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("1stage", "ABC", "NONE"),
              "9.88 12 14 14 0.7 1254 1 1 1.5 1.7E-5 1000 0.20 0.39")
        << "no grouping character in the count";
}

TEST_F(AddtypeTest, ALoadThatFailsKeepsWhatTheOperatorTypedAfterTheFailingField)
{
    // BAD holds an x in its tenth field, TR.
    writeFile(basePath("nvxltd.tec"),
              "[1stage]\r\nABC=" + SingleRecord + "\r\nBAD=5 5 5 5 5 5 5 5 5 x 5 5 5\r\n");
    auto form = open();
    form->ID->setEditText(QStringLiteral("ABC"));
    // L is typed before BAD is loaded; the failed load stops before L, so the 1500 remains and is
    // written as 1000.
    type(form->L, QStringLiteral("1500"));
    form->ID->setEditText(QStringLiteral("BAD"));
    ASSERT_EQ(errors.size(), 1u);
    // TR is typed again because BAD's own resistivity did not convert.
    type(form->TR, QStringLiteral("1.7"));
    form->TypeAddBtn->click();
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("1stage", "BAD", "NONE"),
              "5 5 5 5 5 5 5 5 5 1.7E-5 1000 0.20 0.39")
        << "the length typed before the failed load is still tidied";
}

// A two-stage record puts TEC and TEH where C would go, giving fourteen fields, and is written
// only to [2stage].
TEST_F(AddtypeTest, TwoStageRecordHasBothCountsAndFourteenFields)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    auto form = open();
    // Switching to two stages lists the IDs from [2stage], again without Default.
    form->RadioButton2->click();
    EXPECT_EQ(itemsOf(form->ID), QStringList{"TWO"});
    EXPECT_FALSE(form->C->isVisibleTo(form.get()));
    EXPECT_TRUE(form->TEC->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LabelSlash->isVisibleTo(form.get()));
    EXPECT_TRUE(form->TEH->isVisibleTo(form.get()));

    typeId(*form, QStringLiteral("T2"));
    enterExample(*form, QLatin1Char('.'), QStringLiteral("390"));
    type(form->C, QStringLiteral("0")); // hidden: not checked, not written
    type(form->TEC, QStringLiteral("31"));
    type(form->TEH, QStringLiteral("127"));
    form->TypeAddBtn->click();
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("2stage", "T2", "NONE"),
              "12 12 14 14 0.7 31 127 1 1 1.5 1.7E-5 30 0.20 0.39");
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("1stage", "T2", "NONE"), "NONE");

    // Back in single-stage mode the list comes from [1stage] and the ID returns to New.
    form->RadioButton1->click();
    EXPECT_EQ(itemsOf(form->ID), QStringList{"ABC"}) << "switching back lists the section without Default";
    EXPECT_EQ(form->ID->currentText(), "New");
}

// Each case zeroes fields of a valid example and names the edit that must get the focus: D is
// checked before A, H before TR, TC after them, and TEC in two-stage mode, while a zero in the
// hidden C is ignored and the record is written.
TEST_F(AddtypeTest, RefusesAShownZeroWithTheFocusOnTheFirstInCheckOrder)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    const struct {
        const char *name;
        bool twoStage;
        std::vector<const char *> zeroed;
        const char *focus; // nullptr: written
    } cases[] = {
        {"D before A", false, {"A", "D"}, "D"},
        {"H before the counts and TR", false, {"TR", "H"}, "H"},
        {"the conductivity last", false, {"TC"}, "TC"},
        {"a value shown as 0", false, {"B"}, "B"},
        {"first-stage count", true, {"TEC"}, "TEC"},
        {"hidden single-stage count", true, {"C"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto form = open();
        if (c.twoStage)
            form->RadioButton2->click();
        typeId(*form, QStringLiteral("Z1"));
        enterExample(*form, QLatin1Char('.'), QStringLiteral("390"));
        type(form->TEC, QStringLiteral("31"));
        type(form->TEH, QStringLiteral("127"));
        for (const char *name : c.zeroed) {
            // The edits are found by object name, so their object names must equal the member
            // names used here.
            auto *edit = form->findChild<NumericEdit *>(QLatin1String(name));
            ASSERT_NE(edit, nullptr);
            // "0.001" shows as 0 under "0.##" once the input is finished.
            type(edit,
                 QLatin1String(name) == QLatin1String("B") ? QStringLiteral("0.001") : QStringLiteral("0"));
        }
        const QByteArray before = readFile(basePath("nvxltd.tec"));
        dialogs.shown.clear();
        form->TypeAddBtn->click();
        if (c.focus) {
            EXPECT_EQ(form->focusWidget(), form->findChild<NumericEdit *>(QLatin1String(c.focus)));
            EXPECT_EQ(readFile(basePath("nvxltd.tec")), before);
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            // For the written case the test checks only that the key is present in [2stage].
            EXPECT_NE(IniFile(basePath("nvxltd.tec")).readString("2stage", "Z1", "NONE"), "NONE");
        }
    }
}

TEST_F(AddtypeTest, LoadsLegacyRecordsAndShowsMissingNumbersAsZero)
{
    // LEG lacks its thirteenth field, TC, and STAR has "*" as its resistivity.
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nLEG=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2\r\n"
                                      "STAR=12 12 14 14 0.7 254 1 1 1.5 * 30 0.2 0.39\r\n");
    auto form = open();
    form->ID->setEditText(QStringLiteral("LEG"));
    // A missing TC loads as 400, and the stored diameter 0.2 shows as 0.031.
    EXPECT_EQ(form->TC->text(), "400");
    EXPECT_EQ(form->T->text(), "0.031");

    form->ID->setEditText(QStringLiteral("STAR"));
    // "*" shows as 0 without reaching the error handler, so Add refuses until TR is typed.
    EXPECT_EQ(form->TR->text(), "0");
    EXPECT_EQ(form->TC->text(), "390");
    form->TypeAddBtn->click();
    EXPECT_EQ(form->focusWidget(), form->TR) << "refused until a resistivity is entered";
    type(form->TR, QStringLiteral("1.7"));
    form->TypeAddBtn->click();
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("1stage", "STAR", "NONE"),
              "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39");
    EXPECT_TRUE(errors.empty());
}

TEST_F(AddtypeTest, DeleteAnsweredNoOrYes)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    auto form = open();
    form->ID->setEditText(QStringLiteral("ABC"));

    // The fake answers No, so nothing is deleted and ABC stays selected.
    dialogs.answers = {MsgResult::No};
    form->RzButton1->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "Delete cooler inforamation!");
    EXPECT_EQ(dialogs.shown[0].caption, "Information ...");
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(readFile(basePath("nvxltd.tec")), StandardBase);
    EXPECT_EQ(form->ID->currentText(), "ABC");

    // Yes on an ID that is not stored: "Deleted." all the same, and the file stays as it was.
    dialogs.shown.clear();
    form->ID->setEditText(QStringLiteral("nosuch"));
    // A key that is not stored is still reported as deleted and the file stays byte for byte the
    // same; the list is refilled from the file with Default, and its first entry is loaded.
    form->RzButton1->click();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, "Deleted.");
    EXPECT_EQ(dialogs.shown[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(readFile(basePath("nvxltd.tec")), StandardBase);
    EXPECT_EQ(itemsOf(form->ID), (QStringList{"ABC", "Default"}));
    EXPECT_EQ(form->ID->currentText(), "ABC") << "the first entry is selected and loaded";
    EXPECT_EQ(form->A->text(), "12");

    // ABC is selected now, so this Delete removes it from [1stage] alone; Default then becomes the
    // first entry and its record is loaded.
    form->RzButton1->click();
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("1stage", "ABC", "NONE"), "NONE");
    EXPECT_EQ(IniFile(basePath("nvxltd.tec")).readString("2stage", "TWO", "NONE"), TwoStageRecord);
    EXPECT_EQ(itemsOf(form->ID), QStringList{"Default"});
    EXPECT_EQ(form->ID->currentText(), "Default");
    EXPECT_EQ(form->A->text(), "30") << "the record of Default";
}

TEST_F(AddtypeTest, DeletingTheLastKeyStartsOverOnNew)
{
    writeFile(basePath("nvxltd.tec"), "[1stage]\r\nONLY=" + SingleRecord + "\r\n");
    auto form = open();
    form->ID->setEditText(QStringLiteral("ONLY"));
    form->RzButton1->click();
    // With no key left the list is empty, the ID shows New and every field shows 0.
    EXPECT_EQ(form->ID->count(), 0);
    EXPECT_EQ(form->ID->currentText(), "New");
    EXPECT_EQ(shown(*form), QStringList(13, "0"));
}

TEST_F(AddtypeTest, RefusesAnIdTheBaseCannotHold)
{
    writeFile(basePath("nvxltd.tec"), StandardBase);
    // Each ID is refused: an empty one, a leading blank, an "=", a leading "[" or ";", a trailing
    // no-break space (0xA0) and a leading vertical tab.
    for (const QString &id :
         {QStringLiteral(""), QStringLiteral(" lead"), QStringLiteral("a=b"), QStringLiteral("[x"),
          QStringLiteral(";x"), QString::fromLatin1("trail\xA0"), QString::fromLatin1("\x0Bvt")}) {
        SCOPED_TRACE(id.toStdString());
        auto form = open();
        form->ID->setEditText(id);
        enterExample(*form, QLatin1Char('.'), QStringLiteral("390")); // every number shown is valid
        dialogs.shown.clear();
        form->TypeAddBtn->click();
        ASSERT_EQ(dialogs.shown.size(), 1);
        // Only the ID can be at fault here, so the refusal is the invalid-ID text and the focus
        // goes to the box or its line edit.
        EXPECT_EQ(dialogs.shown[0].text, TTypeForm::InvalidIdText);
        EXPECT_EQ(dialogs.shown[0].caption, "Information ...");
        EXPECT_TRUE(form->focusWidget() == form->ID || form->focusWidget() == form->ID->lineEdit());
        EXPECT_EQ(readFile(basePath("nvxltd.tec")), StandardBase);
    }
}

TEST_F(AddtypeTest, RecordThatDoesNotConvertReachesTheFailureHandler)
{
    writeFile(basePath("nvxltd.tec"),
              "[1stage]\r\nABC=" + SingleRecord + "\r\nBAD=5 5 5 5 5 5 5 5 5 x 5 5 5\r\nSHORT=1 2 3\r\n");
    auto form = open();
    form->ID->setEditText(QStringLiteral("ABC"));

    // Loading BAD after ABC shows the nine fives read before TR and leaves ABC's texts in the
    // other four fields.
    form->ID->setEditText(QStringLiteral("BAD"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(errors[0]), ConversionError);
    EXPECT_EQ(shown(*form),
              (QStringList{"5", "5", "5", "5", "5", "5", "5", "5", "5", "1.7", "30", "0.031", "390"}))
        << "the texts before the resistivity are shown, the rest keep theirs";

    // Loading ABC in between makes the switch to SHORT a real change of ID.
    form->ID->setEditText(QStringLiteral("ABC"));
    form->ID->setEditText(QStringLiteral("SHORT"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(shown(*form).first(), "12") << "a record shorter than the legacy form changes nothing";
    // Called directly, IDChange throws the ConversionError itself instead of passing it to
    // onError.
    EXPECT_THROW(form->IDChange(), ConversionError);
}

// A base that cannot be written is told (file and reason) instead of reaching the handler of unexpected
// failures, which would drop the instrument; nothing else changes.
TEST_F(AddtypeTest, BaseThatCannotBeWrittenIsToldAndTheEditsStay)
{
    const QString file = basePath("nvxltd.tec");
    writeFile(file, "[1stage]\r\nX1=" + SingleRecord + "\r\n");
    // The owner and user may only read, so writing fails.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    auto form = open(QLatin1Char('.'), file);
    typeId(*form, QStringLiteral("X2"));
    enterExample(*form, QLatin1Char('.'), QStringLiteral("400"));
    const QStringList typed = shown(*form);
    // The failure shows the file and the reason under "Error." with a stop icon instead of going
    // to onError; the typed texts, the ID and the list stay as they were.
    form->TypeAddBtn->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Cannot write %1: the file is read-only").arg(file));
    EXPECT_EQ(dialogs.shown[0].caption, "Error.");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(shown(*form), typed);
    EXPECT_EQ(form->ID->currentText(), "X2");
    EXPECT_EQ(itemsOf(form->ID), QStringList{"X1"}) << "the list is not refilled";

    // Delete likewise: told, and the key stays.
    dialogs.answers.push_back(MsgResult::Yes);
    // With Yes queued for the question, shown then holds the write error, the question and the
    // delete error.
    form->ID->setEditText(QStringLiteral("X1"));
    form->RzButton1->click();
    ASSERT_EQ(dialogs.shown.size(), 3);
    EXPECT_EQ(dialogs.shown[2].caption, "Error.");
    EXPECT_TRUE(errors.empty());
    // The file keeps X1 and the editor keeps its selection.
    EXPECT_EQ(readFile(file), "[1stage]\r\nX1=" + SingleRecord + "\r\n");
    EXPECT_EQ(form->ID->currentText(), "X1");
}

} // namespace
} // namespace varnis::test
