// Cooler base reading: record forms, "*", missing keys, conversion failures and the cooler ID lists.
#include "CoreTestSupport.h"

#include "core/CoolerBase.h"
#include "core/Errors.h"
#include "core/IniFile.h"

namespace varnis::test
{
namespace
{

// Each key in [1stage] tests one record form: the full 13 fields, the 12-field legacy form without
// K, decimal commas and "*". It also has a doubled blank, a letter, too few and too many fields,
// and fractional, negative and huge pellet counts. "Stored" holds a value that is not a record,
// and [2stage] holds a 14-field record and its legacy form.
const QByteArray kBase = "[1stage]\r\n"
                         "Default=10 10 12 12 0.5 100 1 1 1.2 1.7E-5 20 0.2 0.4\r\n"
                         "C1=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "Legacy=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2\r\n"
                         "Comma=12 12 14 14 0,7 254 1 1 1,5 1,7E-5 30 0,2 0,39\r\n"
                         "StarLast=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 *\r\n"
                         "Doubled=12  12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "Letter=12 12 14 14 0.7 254 1 1 x 1.7E-5 30 0.2 0.39\r\n"
                         "Short=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30\r\n"
                         "Long=20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25 0.4\r\n"
                         "Fraction=12 12 14 14 0.7 127.9 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "Negative=12 12 14 14 0.7 -3.5 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "Huge=12 12 14 14 0.7 1E12 1 1 1.5 1.7E-5 30 0.2 0.39\r\n"
                         "Stored=NONE\r\n"
                         "[2stage]\r\n"
                         "T1=20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25 0.4\r\n"
                         "T1Legacy=20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25\r\n";

// Fields a read must leave alone are set to this.
constexpr double kOld = -42;

// Every field starts at kOld, including the heat-sink fields SA to KS, so any field a read writes
// shows up.
CoolerParams oldParams()
{
    CoolerParams p;
    p.A = p.B = p.A1 = p.B1 = p.H = p.E = p.F = p.D = p.Rho = p.K = p.L = p.Diam = kOld;
    p.SA = p.SB = p.SL = p.KS = kOld;
    p.Pellets1 = p.Pellets2 = -42;
    return p;
}

void expectUnchanged(const CoolerParams &p)
{
    for (double v : {p.A, p.B, p.A1, p.B1, p.H, p.E, p.F, p.D, p.Rho, p.K, p.L, p.Diam})
        EXPECT_EQ(v, kOld);
    EXPECT_EQ(p.Pellets1, -42);
    EXPECT_EQ(p.Pellets2, -42);
}

class CoolerBaseTest : public TempFolderTest
{
protected:
    void SetUp() override { writeBytes(file(), kBase); }
    QString file() const { return path(QStringLiteral("nvxltd.tec")); }
    IniFile base() const { return IniFile(file(), AnsiCodePage::Windows1252); }

    CoolerRecordStatus read(int type, const char *id, CoolerParams &p) const
    {
        return ReadCoolerRecord(base(), type, QString::fromLatin1(id), p);
    }
};

TEST_F(CoolerBaseTest, SingleStageRecordFillsTheFieldsInRecordOrder)
{
    // "c1" also reads, so the key lookup ignores case, and "Comma" shows that a decimal comma
    // converts like a point.
    for (const char *id : {"C1", "Comma", "c1"}) {
        CoolerParams p = oldParams();
        ASSERT_EQ(read(0, id, p), CoolerRecordStatus::Complete) << id;
        EXPECT_EQ(p.A, 12);
        EXPECT_EQ(p.B, 12);
        EXPECT_EQ(p.A1, 14);
        EXPECT_EQ(p.B1, 14);
        EXPECT_DOUBLE_EQ(p.H, 0.7);
        // Single-stage field order is A B A1 B1 H Pellets1 E F D Rho L Diam K, so the sixth field
        // is the pellet count.
        EXPECT_EQ(p.Pellets1, 254);
        EXPECT_EQ(p.Pellets2, -42) << "a single-stage read keeps Pellets2";
        EXPECT_EQ(p.E, 1);
        EXPECT_EQ(p.F, 1);
        EXPECT_DOUBLE_EQ(p.D, 1.5);
        EXPECT_DOUBLE_EQ(p.Rho, 1.7e-5);
        EXPECT_EQ(p.L, 30);
        EXPECT_DOUBLE_EQ(p.Diam, 0.2);
        EXPECT_DOUBLE_EQ(p.K, 0.39);
        EXPECT_EQ(p.SA, kOld) << "heat-sink fields are not part of the record";
    }
}

// Types 0 and 1 both use [1stage], so a two-stage ID is not found there.
TEST_F(CoolerBaseTest, CoolerTypeOneReadsTheSingleStageSection)
{
    CoolerParams p = oldParams();
    EXPECT_EQ(read(1, "C1", p), CoolerRecordStatus::Complete);
    EXPECT_EQ(p.Pellets1, 254);
    CoolerParams q = oldParams();
    EXPECT_EQ(read(1, "T1", q), CoolerRecordStatus::Absent);
}

// The sixth and seventh fields are the two pellet counts, and every later field moves one place
// on, making 14 fields.
TEST_F(CoolerBaseTest, TwoStageRecordCarriesBothPelletCounts)
{
    CoolerParams p = oldParams();
    ASSERT_EQ(read(2, "T1", p), CoolerRecordStatus::Complete);
    EXPECT_EQ(p.A, 20);
    EXPECT_EQ(p.B1, 30);
    EXPECT_EQ(p.Pellets1, 31);
    EXPECT_EQ(p.Pellets2, 127);
    EXPECT_EQ(p.E, 1);
    EXPECT_EQ(p.F, 1);
    EXPECT_DOUBLE_EQ(p.D, 1.2);
    EXPECT_DOUBLE_EQ(p.Rho, 1.7e-5);
    EXPECT_EQ(p.L, 40);
    EXPECT_DOUBLE_EQ(p.Diam, 0.25);
    EXPECT_DOUBLE_EQ(p.K, 0.4);
}

// Without the last field K is set to 0.4, while Diam still comes from the record.
TEST_F(CoolerBaseTest, RecordsWithoutTheLastFieldTakeTheLegacyConductivity)
{
    CoolerParams p = oldParams();
    ASSERT_EQ(read(0, "Legacy", p), CoolerRecordStatus::Complete);
    EXPECT_DOUBLE_EQ(p.Diam, 0.2);
    EXPECT_DOUBLE_EQ(p.K, 0.4);
    CoolerParams q = oldParams();
    ASSERT_EQ(read(2, "T1Legacy", q), CoolerRecordStatus::Complete);
    EXPECT_EQ(q.Pellets2, 127);
    EXPECT_DOUBLE_EQ(q.Diam, 0.25);
    EXPECT_DOUBLE_EQ(q.K, 0.4);
}

// Absent covers a missing key, a value that is not a record, an ID from the other section, a type
// with no section and a file that does not exist. A "*" gives Missing instead. None of these cases
// writes any field.
TEST_F(CoolerBaseTest, MissingNumbersAndMissingKeysChangeNothing)
{
    const struct {
        int type;
        const char *id;
        CoolerRecordStatus status;
    } cases[] = {
        {0, "StarLast", CoolerRecordStatus::Missing}, {0, "Nobody", CoolerRecordStatus::Absent},
        {0, "Stored", CoolerRecordStatus::Absent},    {2, "C1", CoolerRecordStatus::Absent},
        {3, "C1", CoolerRecordStatus::Absent},        {-1, "C1", CoolerRecordStatus::Absent},
    };
    for (const auto &c : cases) {
        CoolerParams p = oldParams();
        EXPECT_EQ(read(c.type, c.id, p), c.status) << c.id;
        expectUnchanged(p);
    }
    CoolerParams p = oldParams();
    EXPECT_EQ(ReadCoolerRecord(IniFile(path(QStringLiteral("none.tec"))), 0, QStringLiteral("C1"), p),
              CoolerRecordStatus::Absent);
    expectUnchanged(p);
}

TEST(ParseCoolerRecordTest, AStarAnywhereMarksTheRecordMissing)
{
    // The star is found even inside a field, as in "12*", and before anything is converted, since
    // no field changes.
    for (const char *value : {"* 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39",
                              "12 12 14 14 0.7 254 1 1 1.5 * 30 0.2 0.39", "12*"}) {
        CoolerParams p = oldParams();
        EXPECT_EQ(ParseCoolerRecord(QString::fromLatin1(value), false, p), CoolerRecordStatus::Missing);
        expectUnchanged(p);
    }
}

// Fields are stored one at a time, so a throw leaves the earlier ones set and the later ones at
// kOld. "Doubled" fails at the second field, and "Letter" fails at D, after F is stored.
TEST_F(CoolerBaseTest, AFieldThatDoesNotConvertStopsTheReadingThere)
{
    CoolerParams p = oldParams();
    EXPECT_THROW(read(0, "Doubled", p), ConversionError);
    EXPECT_EQ(p.A, 12);
    EXPECT_EQ(p.B, kOld);

    p = oldParams();
    EXPECT_THROW(read(0, "Letter", p), ConversionError);
    EXPECT_DOUBLE_EQ(p.F, 1);
    EXPECT_EQ(p.D, kOld);
    EXPECT_EQ(p.Rho, kOld);
}

// "Long" has 14 fields, so its values land one place off: Diam gets 40, the twelfth field. The
// throw comes before K is stored.
TEST_F(CoolerBaseTest, RecordsOfTheWrongLengthFail)
{
    CoolerParams p = oldParams();
    EXPECT_THROW(read(0, "Short", p), ConversionError) << "fewer fields than the legacy form";
    p = oldParams();
    EXPECT_THROW(read(0, "Long", p), ConversionError) << "a two-stage record in the single-stage section";
    EXPECT_EQ(p.Diam, 40) << "the fields shift, and those before the failing one are read";
    EXPECT_EQ(p.K, kOld);
}

// Counts truncate toward zero: 127.9 gives 127 and -3.5 gives -3. p is not reset between the two
// reads because each complete read overwrites Pellets1. 1E12 does not fit a 32-bit int (at most
// 2147483647), so it throws and leaves the count unchanged.
TEST_F(CoolerBaseTest, PelletCountsAreTruncatedTowardZero)
{
    CoolerParams p = oldParams();
    read(0, "Fraction", p);
    EXPECT_EQ(p.Pellets1, 127);
    read(0, "Negative", p);
    EXPECT_EQ(p.Pellets1, -3);
    p = oldParams();
    EXPECT_THROW(read(0, "Huge", p), ConversionError) << "no 32-bit count";
    EXPECT_EQ(p.Pellets1, -42);
}

// Only the exact, case-sensitive "Default" rules corrections out, while the ID-list helpers below
// match "Default" in any case.
TEST(CorrectionsPossibleTest, EveryCoolerButDefaultExactly)
{
    EXPECT_FALSE(CorrectionsPossibleFor(QStringLiteral("Default")));
    EXPECT_TRUE(CorrectionsPossibleFor(QStringLiteral("default")));
    EXPECT_TRUE(CorrectionsPossibleFor(QStringLiteral("C1")));
}

TEST_F(CoolerBaseTest, DefaultIsReadLikeAnyOtherRecord)
{
    CoolerParams p = oldParams();
    EXPECT_EQ(read(0, "Default", p), CoolerRecordStatus::Complete);
    EXPECT_EQ(p.Pellets1, 100);
}

// Any type other than 0, 1 or 2 gives an empty name, and the reads above then return Absent.
TEST(CoolerSectionTest, SectionPerCoolerType)
{
    EXPECT_EQ(CoolerSectionName(0), "1stage");
    EXPECT_EQ(CoolerSectionName(1), "1stage");
    EXPECT_EQ(CoolerSectionName(2), "2stage");
    EXPECT_TRUE(CoolerSectionName(3).isEmpty());
    EXPECT_TRUE(CoolerSectionName(-1).isEmpty());
}

// Keys come back in file order. IndexOfDefaultId returns -1 when no entry matches "Default" in any
// case, and WithoutDefaultId drops every such entry.
TEST_F(CoolerBaseTest, CoolerIdsInFileOrderAndTheDefaultEntry)
{
    const QStringList ids = CoolerIds(base(), QStringLiteral("2stage"));
    EXPECT_EQ(ids, QStringList({"T1", "T1Legacy"}));
    EXPECT_EQ(IndexOfDefaultId(ids), -1);
    const QStringList single = CoolerIds(base(), QStringLiteral("1stage"));
    EXPECT_EQ(single.first(), "Default");
    EXPECT_EQ(WithoutDefaultId(single).size(), single.size() - 1);
    EXPECT_FALSE(WithoutDefaultId(single).contains(QStringLiteral("Default")));
    EXPECT_EQ(IndexOfDefaultId(QStringList({"b", "DEFAULT"})), 1);
    EXPECT_EQ(WithoutDefaultId(QStringList({"b", "dEfAuLt", "a"})), QStringList({"b", "a"}));
}

// In Windows-1252 the key ends in a no-break space. CoolerIds lists it trimmed, and a read with
// that trimmed ID must still find this record (Pellets1 254), not Default's 100.
TEST_F(CoolerBaseTest, AListedIdWithWhiteSpaceAtAnEndReadsItsOwnRecord)
{
    writeBytes(file(), "[1stage]\r\nDefault=10 10 12 12 0.5 100 1 1 1.2 1.7E-5 20 0.2 0.4\r\n"
                       "Spaced\xA0=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39\r\n");
    const QStringList ids = CoolerIds(base(), QStringLiteral("1stage"));
    ASSERT_EQ(ids, QStringList({"Default", "Spaced"}));
    CoolerParams p = oldParams();
    ASSERT_EQ(ReadCoolerRecord(base(), 0, ids[1], p), CoolerRecordStatus::Complete);
    EXPECT_EQ(p.Pellets1, 254) << "the record of that ID, not the one read before";
}

// Case is ignored, so "a0" precedes "A1", and "Default" gets no special place.
TEST(SortCoolerIdsTest, SortsWithoutRegardToCase)
{
    QStringList ids{"b2", "A1", "a0", "C", "Default"};
    SortCoolerIds(ids);
    EXPECT_EQ(ids, QStringList({"a0", "A1", "b2", "C", "Default"}));
}

class BaseListTest : public TempFolderTest
{
};

// BaseNames lists the keys of [ListTECBASE] in file order, and a missing INI gives none. For an
// unknown base name, the fallback argument chooses the file: "nvxltd_new.tec" for the menu and
// "nvxltd.tec" at startup.
TEST_F(BaseListTest, BaseNamesAndFileNamesComeFromListTECBASE)
{
    const QString ini = path(QStringLiteral("Varnis2.INI"));
    writeBytes(ini, "[ListTECBASE]\r\nNVX_BASE=nvxltd.tec\r\nLab=lab.tec\r\n[General]\r\nDefBase=Lab\r\n");
    const IniFile programIni(ini);
    EXPECT_EQ(BaseNames(programIni), QStringList({"NVX_BASE", "Lab"}));
    EXPECT_EQ(BaseFileFor(programIni, QStringLiteral("Lab"), MenuDefaultBaseFile), "lab.tec");
    EXPECT_EQ(BaseFileFor(programIni, QStringLiteral("Gone"), MenuDefaultBaseFile), "nvxltd_new.tec");
    EXPECT_EQ(BaseFileFor(programIni, QStringLiteral("Gone"), StartupDefaultBaseFile), "nvxltd.tec");
    EXPECT_TRUE(BaseNames(IniFile(path(QStringLiteral("missing.INI")))).isEmpty());
}

} // namespace
} // namespace varnis::test
