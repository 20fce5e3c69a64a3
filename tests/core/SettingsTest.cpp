// Settings file: defaults on a first start, the stored forms and their round trips, untouched keys.
#include "CoreTestSupport.h"
#include "FileReplacements.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace varnis::test
{
namespace
{

// Fixture for settings tests: each test works on Varnis2.INI inside the test's temporary folder,
// which starts without that file.
class SettingsTest : public TempFolderTest
{
protected:
    QString file() const { return path(QStringLiteral("Varnis2.INI")); }
    // Each call constructs a new IniFile over the same path with the Windows-1252 code page.
    IniFile ini() const { return IniFile(file(), AnsiCodePage::Windows1252); }

    // Loads into a default-constructed MeasurementSettings; the ShowR flag is returned through
    // showR only when a pointer is given, otherwise it is discarded.
    MeasurementSettings load(bool *showR = nullptr)
    {
        MeasurementSettings s;
        bool r = false;
        LoadSettings(ini(), s, r);
        if (showR)
            *showR = r;
        return s;
    }
};

TEST_F(SettingsTest, FirstStartUsesTheDefaultsAndCloseWritesEveryKeyKeptBetweenRuns)
{
    MeasurementSettings s;
    // Values unlike the defaults go in first, so the checks below show that LoadSettings overwrote
    // them: RefT 20.0 must come back as 27.0, and AutoDetect false as true.
    s.Icur = s.Tmeas = s.Tstep = s.CheckPolarityTime = 0;
    s.RefT = 20.0;
    s.AutoDetect = false;
    s.CheckPolarity = true;
    bool showR = false;
    LoadSettings(ini(), s, showR);
    EXPECT_EQ(s.DefBase, "NVX_BASE");
    EXPECT_EQ(s.BaseFile, "nvxltd.tec");
    EXPECT_EQ(s.CoolerType, 0);
    EXPECT_EQ(s.Mode, 0);
    EXPECT_EQ(s.CorrMode, 0);
    EXPECT_EQ(s.CoeffMode, (std::array<int, 3>{1, 1, 1}));
    EXPECT_TRUE(s.AutoDetect);
    EXPECT_EQ(s.ManualComPort, 0);
    EXPECT_TRUE(showR);
    EXPECT_EQ(s.Icur, 40);
    EXPECT_EQ(s.Tmeas, 40000);
    EXPECT_EQ(s.Tstep, 20);
    EXPECT_EQ(s.osbT, 0);
    EXPECT_DOUBLE_EQ(s.RefT, 27.0);
    EXPECT_FALSE(s.CheckPolarity);
    EXPECT_EQ(s.CheckPolarityTime, 8);
    // Loading when no file exists must not create one.
    EXPECT_FALSE(QFile::exists(file()));

    IniFile f = ini();
    SaveSettings(f, s, showR);
    // RefT is stored in hundredths, so 27.0 is written as 2700; Tstep goes under the key T;
    // CoeffMode {1,1,1} becomes "111"; BaseFile, AutoDetect, ManualComPort and osbT get no line at
    // all.
    EXPECT_EQ(readBytes(file()), "[General]\r\n"
                                 "DefBase=NVX_BASE\r\n"
                                 "CoolerType=0\r\n"
                                 "Mode=0\r\n"
                                 "CorrMode=0\r\n"
                                 "CoeffMode=111\r\n"
                                 "[Parameters]\r\n"
                                 "Icur=40\r\n"
                                 "Tmeas=40000\r\n"
                                 "T=20\r\n"
                                 "RefT=2700\r\n"
                                 "ShowR=1\r\n"
                                 "CheckPolarity=0\r\n"
                                 "CheckPolarityTime=8\r\n");
}

// Keys the program only reads or does not know, comments and layout: a load and a save with unchanged
// settings give back the same bytes; changed settings change their own lines only.
const QByteArray kEditedFile = "; edited by hand\r\n"
                               "[General]\r\n"
                               "DefBase=MINE\r\n"
                               "CoolerType=2\r\n"
                               "Mode=1\r\n"
                               "CorrMode=1\r\n"
                               "CoeffMode=010\r\n"
                               "AutoDetect=0\r\n"
                               "ManualComPort=5\r\n"
                               "ComPortScanMax=16\r\n"
                               "BaudRateComPort=0x1C200\r\n"
                               "AutoSave=1\r\n"
                               "\r\n"
                               "[Parameters]\r\n"
                               "Icur = 25\r\n"
                               "Tmeas=40500\r\n"
                               "T=40\r\n"
                               "osbT=100\r\n"
                               "RefT=2750\r\n"
                               "ShowR=0\r\n"
                               "CheckPolarity=1\r\n"
                               "CheckPolarityTime=12\r\n"
                               "Future=keep me\r\n"
                               "\r\n"
                               "[ListTECBASE]\r\n"
                               "NVX_BASE=nvxltd.tec\r\n"
                               "MINE=mine.tec\r\n";

// showR starts true so that the file's ShowR=0 is seen to take effect; "Icur = 25" with spaces
// still reads as 25, RefT=2750 as 27.5, and BaseFile is looked up in [ListTECBASE] under DefBase
// MINE.
TEST_F(SettingsTest, EditedFileLoadsAsStored)
{
    writeBytes(file(), kEditedFile);
    bool showR = true;
    const MeasurementSettings s = load(&showR);
    EXPECT_EQ(s.DefBase, "MINE");
    EXPECT_EQ(s.BaseFile, "mine.tec");
    EXPECT_EQ(s.CoolerType, 2);
    EXPECT_EQ(s.Mode, 1);
    EXPECT_EQ(s.CorrMode, 1);
    EXPECT_EQ(s.CoeffMode, (std::array<int, 3>{0, 1, 0}));
    EXPECT_FALSE(s.AutoDetect);
    EXPECT_EQ(s.ManualComPort, 5);
    EXPECT_EQ(s.Icur, 25);
    EXPECT_EQ(s.Tmeas, 40500);
    EXPECT_EQ(s.Tstep, 40);
    EXPECT_EQ(s.osbT, 100);
    EXPECT_DOUBLE_EQ(s.RefT, 27.5);
    EXPECT_FALSE(showR);
    EXPECT_TRUE(s.CheckPolarity);
    EXPECT_EQ(s.CheckPolarityTime, 12);
}

// The comment line, blank lines, the spaced "Icur = 25", hex and unknown keys must all come back
// unchanged.
TEST_F(SettingsTest, UnchangedSettingsSaveBackByteForByte)
{
    writeBytes(file(), kEditedFile);
    bool showR = true;
    const MeasurementSettings s = load(&showR);
    IniFile f = ini();
    SaveSettings(f, s, showR);
    EXPECT_EQ(readBytes(file()), kEditedFile);
}

// Of the changed fields only those SaveSettings writes alter the file; BaseFile, AutoDetect,
// ManualComPort and osbT are set to new values yet leave their lines as they were.
TEST_F(SettingsTest, ChangedSettingsRewriteOnlyTheirLines)
{
    writeBytes(file(), kEditedFile);
    bool showR = false;
    MeasurementSettings s = load(&showR);
    s.CoeffMode = {1, 0, 1};
    s.RefT = 20.0;
    s.Tmeas = 12300;
    s.DefBase = QStringLiteral("NVX_BASE");
    s.BaseFile = QStringLiteral("ignored.tec");
    s.AutoDetect = true; // read only: not written back
    s.ManualComPort = 9; // read only
    s.osbT = 0;          // read only
    IniFile f = ini();
    SaveSettings(f, s, true);
    QByteArray expected = kEditedFile;
    expected.replace("CoeffMode=010", "CoeffMode=101");
    expected.replace("RefT=2750", "RefT=2000");
    expected.replace("Tmeas=40500", "Tmeas=12300");
    expected.replace("DefBase=MINE", "DefBase=NVX_BASE");
    expected.replace("ShowR=0", "ShowR=1");
    EXPECT_EQ(readBytes(file()), expected);
}

// FileReplacements watches the folder for replacements of Varnis2.INI; two changed keys must still
// be written by a single replacement of the file.
TEST_F(SettingsTest, SaveReplacesTheFileOnce)
{
    writeBytes(file(), kEditedFile);
    bool showR = false;
    MeasurementSettings s = load(&showR);
    s.Icur = 33;
    s.CheckPolarity = false;
    FileReplacements replacements(m_dir.path(), QStringLiteral("Varnis2.INI"));
    ASSERT_TRUE(replacements.watching());
    IniFile f = ini();
    SaveSettings(f, s, showR);
    // One replacement, not one per changed key; the edited line keeps its spacing ("Icur = 33").
    EXPECT_EQ(replacements.take(), 1);
    QByteArray expected = kEditedFile;
    expected.replace("Icur = 25", "Icur = 33");
    expected.replace("CheckPolarity=1", "CheckPolarity=0");
    EXPECT_EQ(readBytes(file()), expected);
}

TEST_F(SettingsTest, SaveKilledAtAnyMomentLeavesTheOldOrTheNewSettingsWhole)
{
    // Two sets of settings that differ in every key written; a child process saves them in turn until it
    // is killed. Whenever that happens, the file holds one set whole.
    writeBytes(file(), kEditedFile);
    bool showR = false;
    // second differs from first in every key SaveSettings writes, ShowR included through !showR,
    // so a file mixing the two sets would match neither byte string.
    const MeasurementSettings first = load(&showR);
    MeasurementSettings second = first;
    second.DefBase = QStringLiteral("NVX_BASE");
    second.CoolerType = 0;
    second.Mode = 2;
    second.CorrMode = 2;
    second.CoeffMode = {1, 0, 1};
    second.Icur = 70;
    second.Tmeas = 9000;
    second.Tstep = 100;
    second.RefT = 31.5;
    second.CheckPolarity = false;
    second.CheckPolarityTime = 30;
    IniFile f = ini();
    // Saving second and then first records second's bytes and puts the file back to kEditedFile,
    // which the assertion confirms before the kill rounds.
    SaveSettings(f, second, !showR);
    const QByteArray secondBytes = readBytes(file());
    SaveSettings(f, first, showR);
    ASSERT_EQ(readBytes(file()), kEditedFile);

    for (int round = 0; round < 24; ++round) {
        // The child gets its own copy of f and loops over both saves until killed.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Any exception is swallowed and the child leaves through _exit, so it never returns
            // into the test framework's code in the forked process.
            try {
                for (;;) {
                    SaveSettings(f, second, !showR);
                    SaveSettings(f, first, showR);
                }
            } catch (...) {
            }
            _exit(1);
        }
        // The delay is 300 + (round * 797) % 6000 microseconds, from 300 to 6299: round 0 waits
        // 300, round 1 1097, round 8 676.
        usleep(static_cast<useconds_t>(300 + (round * 797) % 6000)); // spread over the save cycle
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that exited by itself would mean the save loop threw, not that it was cut off.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round;
        const QByteArray bytes = readBytes(file());
        ASSERT_TRUE(bytes == kEditedFile || bytes == secondBytes)
            << "round " << round << ": " << bytes.constData();
    }
    // What a killed save left behind goes with the next save.
    SaveSettings(f, first, showR);
    // The listing includes hidden files, so any temporary a killed save left must be gone after
    // this save.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Varnis2.INI")});
}

TEST_F(SettingsTest, RefTRoundTripsThroughLoadAndSave)
{
    // Each stored value goes through load and save alone in the file; e.g. "57" loads as 0.57 and
    // must be written back as "57".
    for (const QByteArray stored : {"57", "229", "2750", "2700", "0", "10000"}) {
        writeBytes(file(), "[Parameters]\r\nRefT=" + stored + "\r\n");
        const MeasurementSettings s = load();
        IniFile f = ini();
        SaveSettings(f, s, true);
        EXPECT_EQ(f.readString(QStringLiteral("Parameters"), QStringLiteral("RefT"), QString()), stored);
    }
    // Loading divides by 100; every stored hundredth must come back unchanged.
    for (int stored = 0; stored <= 10000; ++stored)
        ASSERT_EQ(StoredRefT(stored / 100.0), stored) << stored;
}

TEST(StoredRefTTest, TruncatesRealFractionsOfAHundredth)
{
    EXPECT_EQ(StoredRefT(27.5), 2750);
    EXPECT_EQ(StoredRefT(2.3), 230);
    EXPECT_EQ(StoredRefT(0.57), 57);
    EXPECT_EQ(StoredRefT(27.559), 2755);
    EXPECT_EQ(StoredRefT(23.46), 2346);
    EXPECT_EQ(StoredRefT(0.0), 0);
}

// NaN stores 2700, the 27.0 default; values past int's range, infinities included, are clamped to
// int's bounds.
TEST(StoredRefTTest, ValuesBeyondTheIntRangeAreBoundedAndNoNumberStoresTheDefault)
{
    EXPECT_EQ(StoredRefT(std::numeric_limits<double>::quiet_NaN()), 2700);
    EXPECT_EQ(StoredRefT(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(StoredRefT(-std::numeric_limits<double>::infinity()), std::numeric_limits<int>::min());
    EXPECT_EQ(StoredRefT(1e300), std::numeric_limits<int>::max());
    // -21474836.48 is exactly int's minimum, -2147483648, in hundredths.
    EXPECT_EQ(StoredRefT(-21474836.48), std::numeric_limits<int>::min());
}

// Each malformed CoeffMode (empty, too short, a letter, a leading space, a sign, a dot) must
// neither throw nor stop the reading of the keys after it.
TEST_F(SettingsTest, MalformedCoeffModeReadsAsItsDefaultAndTheLaterKeysAreRead)
{
    for (const char *coeff : {"", "11", "1a1", " 11", "+11", "1.1"}) {
        writeBytes(file(), QByteArray("[General]\r\nDefBase=B\r\nCoolerType=1\r\nCoeffMode=") + coeff +
                               "\r\nManualComPort=3\r\n[Parameters]\r\nShowR=0\r\nIcur=11\r\nRefT=2100\r\n"
                               "CheckPolarityTime=3\r\n");
        // Starting values differ from the file's, so every check shows a value that was read, and
        // CoeffMode {0,1,0} shows the {1,1,1} default replaced it.
        MeasurementSettings s;
        s.Icur = 77;
        s.RefT = 20.0;
        s.CheckPolarityTime = 0;
        s.CoeffMode = {0, 1, 0};
        bool showR = true;
        EXPECT_NO_THROW(LoadSettings(ini(), s, showR)) << coeff;
        EXPECT_EQ(s.DefBase, "B");
        EXPECT_EQ(s.CoolerType, 1);
        EXPECT_EQ(s.ManualComPort, 3);
        EXPECT_FALSE(showR);
        EXPECT_EQ(s.CoeffMode, (std::array<int, 3>{1, 1, 1})) << coeff;
        EXPECT_EQ(s.Icur, 11);
        EXPECT_DOUBLE_EQ(s.RefT, 21.0);
        EXPECT_EQ(s.CheckPolarityTime, 3);
    }
}

// Only the first three characters count: "1019" ignores the 9, and digits other than 0 and 1 are
// kept as they are ("921" gives {9,2,1}).
TEST(CoeffModeTest, FlagsAreTheFirstThreeDigits)
{
    EXPECT_EQ(ParseCoeffMode(QStringLiteral("010")), (std::array<int, 3>{0, 1, 0}));
    EXPECT_EQ(ParseCoeffMode(QStringLiteral("1019")), (std::array<int, 3>{1, 0, 1}));
    EXPECT_EQ(ParseCoeffMode(QStringLiteral("921")), (std::array<int, 3>{9, 2, 1}));
    EXPECT_EQ(CoeffModeText({0, 1, 0}), "010");
    EXPECT_EQ(CoeffModeText({1, 0, 1}), "101");
}

// Values are not all moved to the nearest bound: CoolerType=3 and Mode=9 read as 0, Icur=0 as 1,
// T=0 as 20, T=50 as 60, Icur=200 as 80, Tmeas=250000 as 100000, RefT=12000 as 100.0; keys that
// are absent read as 0.
TEST_F(SettingsTest, ValuesOutsideTheControlsRangesAreBroughtIntoThem)
{
    const struct {
        const char *general;
        const char *parameters;
        int coolerType, corrMode, mode, icur, tmeas, tstep;
        double refT;
    } cases[] = {
        {"CoolerType=3\r\nCorrMode=-1\r\nMode=9", "Icur=0\r\nTmeas=-5\r\nT=0\r\nRefT=-250", 0, 0, 0, 1, 0, 20,
         0.0},
        {"CoolerType=2\r\nCorrMode=2\r\nMode=2", "Icur=200\r\nTmeas=250000\r\nT=500\r\nRefT=12000", 2, 2, 2,
         80, 100000, 100, 100.0},
        {"CoolerType=1", "Icur=80\r\nTmeas=0\r\nT=50\r\nRefT=10000", 1, 0, 0, 80, 0, 60, 100.0},
    };
    // Each case writes a fresh file holding only its own keys.
    for (const auto &c : cases) {
        writeBytes(file(),
                   QByteArray("[General]\r\n") + c.general + "\r\n[Parameters]\r\n" + c.parameters + "\r\n");
        const MeasurementSettings s = load();
        EXPECT_EQ(s.CoolerType, c.coolerType) << c.general;
        EXPECT_EQ(s.CorrMode, c.corrMode) << c.general;
        EXPECT_EQ(s.Mode, c.mode) << c.general;
        EXPECT_EQ(s.Icur, c.icur) << c.parameters;
        EXPECT_EQ(s.Tmeas, c.tmeas) << c.parameters;
        EXPECT_EQ(s.Tstep, c.tstep) << c.parameters;
        EXPECT_DOUBLE_EQ(s.RefT, c.refT) << c.parameters;
    }
}

// "two", "no", "40mA", the hex "0x14", the fraction "27.5" and an empty ShowR all give the
// default, not a partial parse.
TEST_F(SettingsTest, NonIntegerValuesFallBackToTheirDefaults)
{
    writeBytes(file(), "[General]\r\nCoolerType=two\r\nAutoDetect=no\r\n"
                       "[Parameters]\r\nIcur=40mA\r\nT=0x14\r\nRefT=27.5\r\nShowR=\r\n");
    bool showR = false;
    const MeasurementSettings s = load(&showR);
    EXPECT_EQ(s.CoolerType, 0);
    EXPECT_TRUE(s.AutoDetect);
    EXPECT_EQ(s.Icur, 40);
    EXPECT_EQ(s.Tstep, 20);
    EXPECT_DOUBLE_EQ(s.RefT, 27.0);
    EXPECT_TRUE(showR);
}

// A DefBase missing from [ListTECBASE] gives the start default, not the list's entry for NVX_BASE.
TEST_F(SettingsTest, BaseFileComesFromListTECBASEOrTheStartDefault)
{
    writeBytes(file(), "[General]\r\nDefBase=gone\r\n[ListTECBASE]\r\nNVX_BASE=nvx.tec\r\n");
    EXPECT_EQ(load().BaseFile, "nvxltd.tec");
    // "nvx_base" finds the key NVX_BASE, so the list lookup ignores case.
    writeBytes(file(), "[General]\r\nDefBase=nvx_base\r\n[ListTECBASE]\r\nNVX_BASE=nvx.tec\r\n");
    EXPECT_EQ(load().BaseFile, "nvx.tec");
}

TEST_F(SettingsTest, ReadOnlyFileFailsTheSaveWithTheFileNamed)
{
    writeBytes(file(), kEditedFile);
    // Owner read-only, so the save cannot replace the file.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    IniFile f = ini();
    MeasurementSettings s;
    try {
        SaveSettings(f, s, true);
        FAIL() << "no error";
    } catch (const IniFileError &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(file())) << e.what();
    }
    // The failed save must leave the old bytes in place.
    EXPECT_EQ(readBytes(file()), kEditedFile);
}

} // namespace
} // namespace varnis::test
