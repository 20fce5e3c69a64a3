// The settings file as the main window uses it: first start, what closing writes, untouched bytes,
// the stored forms shown in the controls, and a settings file that cannot be written.
#include "MainWindowFixture.h"

#include "core/IniFile.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace varnis::test
{
namespace
{

using SettingsWindow = MainWindowTest;

// Starts with no settings file. It checks the defaults in both the settings and the controls, then
// checks that closing writes exactly the listed keys and none of the keys that are only read.
TEST_F(SettingsWindow, FirstStartShowsTheDefaultsAndClosingWritesThem)
{
    ASSERT_FALSE(QFile::exists(iniPath()));
    start();
    const MeasurementSettings &s = station().settings;
    EXPECT_EQ(s.DefBase, QStringLiteral("NVX_BASE"));
    EXPECT_EQ(s.BaseFile, QStringLiteral("nvxltd.tec"));
    EXPECT_EQ(s.Icur, 40);
    // Tmeas is kept in the thousands of what TmSpinEdit shows: 40000 here appears as 40.
    EXPECT_EQ(s.Tmeas, 40000);
    EXPECT_EQ(s.Tstep, 20);
    // RefT is stored as hundredths: 27.0 in the settings is written below as "2700".
    EXPECT_DOUBLE_EQ(s.RefT, 27.0);
    EXPECT_EQ(s.CheckPolarityTime, 8);
    EXPECT_DOUBLE_EQ(s.ManualFactor, 1.0);

    EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("40"));
    EXPECT_EQ(form().TmSpinEdit->value(), 40.0);
    EXPECT_EQ(form().TSpinEdit->text(), QStringLiteral("20"));
    EXPECT_EQ(form().RefTEdit->value(), 27.0);
    EXPECT_EQ(form().RzNumericEdit5->text(), QStringLiteral("1"));
    // All three boxes checked is what CoeffMode "111" stands for, with one digit per box from
    // Coeff0 to Coeff2.
    for (QCheckBox *c : {form().Coeff0, form().Coeff1, form().Coeff2})
        EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(form().Corr0->isChecked());
    EXPECT_TRUE(form().CMode0->isChecked());
    EXPECT_TRUE(form().Mode0->isChecked());
    EXPECT_EQ(form().LabelMode->text(), QStringLiteral("Mode : Single Stage"));
    // CoolerType 0 keeps the heat-sink panel hidden; with CoolerType 1,
    // StoredFormsShownAndWrittenBack sees it shown.
    EXPECT_FALSE(form().PanelHeatSink->isVisibleTo(&form()));
    EXPECT_TRUE(form().ShowResistance1->isChecked());
    EXPECT_FALSE(form().mnCheckPolarity->isChecked());
    EXPECT_FALSE(form().LED_Polarity->isVisibleTo(&form()));

    // close() returning true with no message shown means the settings were written without error.
    ASSERT_TRUE(form().close());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Each key is read with "<missing>" as its default, so an absent key fails with a readable
    // value rather than an empty one.
    const IniFile ini(iniPath());
    const struct {
        const char *section, *key, *value;
    } written[] = {{"General", "DefBase", "NVX_BASE"},
                   {"General", "CoolerType", "0"},
                   {"General", "Mode", "0"},
                   {"General", "CorrMode", "0"},
                   {"General", "CoeffMode", "111"},
                   {"Parameters", "Icur", "40"},
                   {"Parameters", "Tmeas", "40000"},
                   {"Parameters", "T", "20"},
                   {"Parameters", "RefT", "2700"},
                   {"Parameters", "ShowR", "1"},
                   {"Parameters", "CheckPolarity", "0"},
                   {"Parameters", "CheckPolarityTime", "8"}};
    for (const auto &w : written)
        EXPECT_EQ(ini.readString(QLatin1String(w.section), QLatin1String(w.key), QStringLiteral("<missing>")),
                  QLatin1String(w.value))
            << w.key;
    // Read at start, never written.
    for (const char *key : {"AutoDetect", "ManualComPort", "ComPortScanMax", "BaudRateComPort"})
        EXPECT_FALSE(ini.valueExists(QStringLiteral("General"), QLatin1String(key))) << key;
    // Like the keys above, osbT and the cooler base list are not created at a first start.
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Parameters"), QStringLiteral("osbT")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("ListTECBASE")));
}

TEST_F(SettingsWindow, KeysTheProgramDoesNotChangeSurviveByteForByte)
{
    // Every key written at close already holds the value that will be written back; everything else
    // (comments, unknown keys and sections, keys only read, odd spacing) must come back untouched.
    const QByteArray content = "; station settings\r\n"
                               "[General]\r\n"
                               "DefBase=Lab base\r\n"
                               "CoolerType=0\r\n"
                               "Mode=2\r\n"
                               "CorrMode=1\r\n"
                               "CoeffMode=101\r\n"
                               "AutoDetect=1\r\n"
                               "ManualComPort=  7 \r\n"
                               "ComPortScanMax=0x10\r\n"
                               "BaudRateComPort=9600\r\n"
                               "AutoSave=1\r\n"
                               "Operator=N. N.\r\n"
                               "\r\n"
                               "[ListTECBASE]\r\n"
                               "Lab base=lab.tec\r\n"
                               "NVX_BASE=nvxltd.tec\r\n"
                               "[Parameters]\r\n"
                               "ShowR=0\r\n"
                               "Icur=55\r\n"
                               "Tmeas=12000\r\n"
                               "T=60\r\n"
                               "osbT=3\r\n"
                               "RefT=2250\r\n"
                               "CheckPolarity=1\r\n"
                               "CheckPolarityTime=12\r\n"
                               "[Unknown]\r\n"
                               "x=\xe4\xf6\r\n";
    // The file uses CRLF line ends and holds a leading comment, a blank line, padded and
    // hex-looking values, and an unknown section. The final comparison is byte for byte.
    writeFile(iniPath(), content);
    start();
    // BaseFile is found by looking up DefBase in [ListTECBASE]: "Lab base" gives "lab.tec".
    EXPECT_EQ(station().settings.BaseFile, QStringLiteral("lab.tec"));
    EXPECT_TRUE(form().Mode2->isChecked());
    EXPECT_TRUE(form().Corr1->isChecked());
    // CoeffMode 101 checks Coeff0 and Coeff2 and leaves Coeff1 clear.
    EXPECT_TRUE(form().Coeff0->isChecked());
    EXPECT_FALSE(form().Coeff1->isChecked());
    EXPECT_TRUE(form().Coeff2->isChecked());
    EXPECT_FALSE(form().ShowResistance1->isChecked());
    EXPECT_TRUE(form().mnCheckPolarity->isChecked());
    // Shown by the settings, hidden again by the clearing at the end of the start-up: no instrument
    // reported its internal connector.
    EXPECT_FALSE(form().LED_Polarity->isVisibleTo(&form()));
    // T=60 reaches both the edit and Tstep.
    EXPECT_EQ(form().TSpinEdit->text(), QStringLiteral("60"));
    EXPECT_EQ(station().settings.Tstep, 60);
    EXPECT_EQ(station().settings.Icur, 55);
    // RefT 2250 in hundredths gives 22.5.
    EXPECT_DOUBLE_EQ(station().settings.RefT, 22.5);
    ASSERT_TRUE(form().close());
    // Every key written at close already held the value written back, so any byte that differs
    // means the writer changed content it had no reason to touch.
    EXPECT_EQ(readFile(iniPath()), content);
}

// Covers values whose stored form differs from what is shown: hundredths, a zero-padded digit
// string and a Tmeas that is not whole.
TEST_F(SettingsWindow, StoredFormsShownAndWrittenBack)
{
    writeFile(iniPath(), "[General]\r\nCoeffMode=010\r\nCoolerType=1\r\n"
                         "[Parameters]\r\nRefT=2750\r\nTmeas=40500\r\n");
    start();
    // The separator is taken from the form, so the expectation holds whatever decimal separator
    // the system uses.
    EXPECT_EQ(form().RefTEdit->text(), QStringLiteral("27") + form().DecimalSep + QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(station().settings.RefT, 27.5);
    // Tmeas 40500 shows as 40; the 500 is dropped, as the write-back below confirms.
    EXPECT_EQ(form().TmSpinEdit->value(), 40.0);
    EXPECT_FALSE(form().Coeff0->isChecked());
    EXPECT_TRUE(form().Coeff1->isChecked());
    EXPECT_FALSE(form().Coeff2->isChecked());
    // CoolerType 1 selects CMode1, shows the heat-sink panel and adds the heat-sink part to the
    // mode label.
    EXPECT_TRUE(form().CMode1->isChecked());
    EXPECT_TRUE(form().PanelHeatSink->isVisibleTo(&form()));
    EXPECT_EQ(form().LabelMode->text(), QStringLiteral("Mode : Single Stage + Heat Sinkbreak"));

    ASSERT_TRUE(form().close());
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.readString(QStringLiteral("Parameters"), QStringLiteral("RefT"), {}),
              QStringLiteral("2750"));
    // The leading zero of "010" survives, so CoeffMode is written as digit text and not as a
    // number.
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("CoeffMode"), {}),
              QStringLiteral("010"));
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("CoolerType"), {}),
              QStringLiteral("1"));
    // The edit shows whole seconds; the remainder is not kept.
    EXPECT_EQ(ini.readString(QStringLiteral("Parameters"), QStringLiteral("Tmeas"), {}),
              QStringLiteral("40000"));
}

// Changes made through the controls after start-up reach the file at close.
TEST_F(SettingsWindow, OptionChangesAreWrittenAtClose)
{
    start();
    // With no instrument the spin edits start disabled (see
    // NoInstrumentDisablesMeasureAndTheSpinEdits), and they are enabled here so that stepBy takes
    // effect.
    form().setSpinEditsEnabled(true);
    // Two steps take T from 20 to 60, which is a step of 20.
    form().TSpinEdit->stepBy(2);
    form().Corr2->click();
    // Unchecking the middle term turns CoeffMode from "111" into "101".
    form().Coeff1->click();
    form().ShowResistance1->trigger();
    // T301 leads to RefT 3000 in the file, which is 30.0 in hundredths.
    form().T301->trigger();
    ASSERT_TRUE(form().close());
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger(QStringLiteral("Parameters"), QStringLiteral("T"), 0), 60);
    EXPECT_EQ(ini.readInteger(QStringLiteral("General"), QStringLiteral("CorrMode"), 0), 2);
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("CoeffMode"), {}),
              QStringLiteral("101"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Parameters"), QStringLiteral("ShowR"), 1), 0);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Parameters"), QStringLiteral("RefT"), 0), 3000);
}

TEST_F(SettingsWindow, MalformedCoeffModeReadsAsItsDefaultAndTheRestOfTheFileIsKept)
{
    // An instrument is attached so the check can show that the start-up runs on past the bad key
    // into a successful search.
    attachInstrument();
    writeFile(iniPath(), "[General]\r\nCoeffMode=1x1\r\nCorrMode=2\r\n"
                         "[Parameters]\r\nShowR=0\r\nIcur=33\r\nTmeas=12000\r\nT=60\r\nRefT=2250\r\n"
                         "CheckPolarityTime=12\r\n");
    start();

    // The start-up goes on: the device search runs and finds the instrument, without a message.
    EXPECT_EQ(splashTexts.value(0), QStringLiteral("SEARCH DEVICE"));
    EXPECT_TRUE(form().MButton->isEnabled());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Every other key is in force and shown; the three terms are checked as by default.
    const MeasurementSettings &s = station().settings;
    // "1x1" is replaced as a whole by the default {1,1,1}, not read digit by digit.
    EXPECT_EQ(s.CoeffMode, (std::array<int, 3>{1, 1, 1}));
    for (QCheckBox *c : {form().Coeff0, form().Coeff1, form().Coeff2})
        EXPECT_TRUE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_TRUE(form().Corr2->isChecked());
    EXPECT_FALSE(form().ShowResistance1->isChecked());
    EXPECT_EQ(s.Icur, 33);
    EXPECT_EQ(form().ISpinEdit->text(), QStringLiteral("33"));
    EXPECT_EQ(s.Tmeas, 12000);
    // Tmeas 12000 is shown as 12 in the spin edit.
    EXPECT_EQ(form().TmSpinEdit->value(), 12.0);
    EXPECT_EQ(s.Tstep, 60);
    EXPECT_EQ(form().TSpinEdit->text(), QStringLiteral("60"));
    EXPECT_DOUBLE_EQ(s.RefT, 22.5);
    EXPECT_EQ(form().RefTEdit->value(), 22.5);
    EXPECT_EQ(s.CheckPolarityTime, 12);

    // The close writes what the window showed: the operator's values, and the terms as checked.
    ASSERT_TRUE(form().close());
    // The close writes "111" over the malformed "1x1", together with the other values unchanged.
    const IniFile ini(iniPath());
    const struct {
        const char *section, *key, *value;
    } written[] = {{"General", "CoeffMode", "111"},  {"General", "CorrMode", "2"},
                   {"Parameters", "ShowR", "0"},     {"Parameters", "Icur", "33"},
                   {"Parameters", "Tmeas", "12000"}, {"Parameters", "T", "60"},
                   {"Parameters", "RefT", "2250"},   {"Parameters", "CheckPolarityTime", "12"}};
    for (const auto &w : written)
        EXPECT_EQ(ini.readString(QLatin1String(w.section), QLatin1String(w.key), QStringLiteral("<missing>")),
                  QLatin1String(w.value))
            << w.key;
}

TEST_F(SettingsWindow, DataFolderThatCannotBeMadeGivesDefaultsAndAnErrorTextAtClose)
{
    // A plain file where a folder above the data folder would have to be.
    writeFile(m_root.path() + QStringLiteral("/not-a-folder"), "x");
    // This path lies below a plain file, so the folder can never be created.
    const QString missing = m_root.path() + QStringLiteral("/not-a-folder/no-such-folder");
    // The data folder is read from AppDataPath in install.log in the program folder.
    writeFile(programFolder() + QStringLiteral("/install.log"),
              "[install]\r\nAppDataPath=" + missing.toLocal8Bit() + "\r\n");
    start();
    EXPECT_FALSE(QDir(missing).exists());
    // No settings file can be read, so Icur keeps its default of 40.
    EXPECT_EQ(station().settings.Icur, 40);
    ASSERT_EQ(dialogs.shown.size(), 1); // told at start
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("The data folder ") + missing))
        << dialogs.shown[0].text.toStdString();

    // The close still succeeds even though the settings cannot be written; the second message
    // names Varnis2.INI and offers only Ok.
    EXPECT_TRUE(form().close()); // the close goes on after the message
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("Varnis2.INI")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(dialogs.shown[1].buttons, MsgButtons::Ok);
    // Nothing was written at the unreachable place.
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral("/Varnis2.INI")));
}

} // namespace
} // namespace varnis::test
