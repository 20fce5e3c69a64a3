// The base editor's record text, written byte for byte, and loading records back into the edits.
#include "CoreTestSupport.h"

#include "core/CoolerBase.h"
#include "core/CoolerEditorRecord.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"

#include <cmath>
#include <limits>

namespace varnis::test
{
namespace
{

// The edits of the operator's example as they show it, with the machine's decimal separator.
EditorRecordTexts singleStage(double tc, QChar sep = QLatin1Char('.'))
{
    // TR is Rho in units of 1e-5 (1.7 is written 1.7E-5), T is the wire section (0.031 is written
    // as diameter 0.20), and TC is K in units of 1e-3 (390 is written 0.39).
    EditorRecordTexts t;
    t.A = t.B = QStringLiteral("12");
    t.A1 = t.B1 = QStringLiteral("14");
    t.H = QStringLiteral("0") + sep + QStringLiteral("7");
    t.C = QStringLiteral("254");
    t.TEC = t.TEH = QStringLiteral("0"); // the other stage's counts, as a fresh dialog shows them
    t.E = t.F = QStringLiteral("1");
    t.D = QStringLiteral("1") + sep + QStringLiteral("5");
    t.TR = 1.7;
    t.L = QStringLiteral("30");
    t.T = 0.031;
    t.TC = tc;
    return t;
}

// K is written without trailing zeros (0.39, 0.4), while the diameter always has two decimals
// (0.20). The separator argument applies to every converted number, including the mantissa of
// 1,7E-5.
TEST(FormatCoolerRecordTest, SingleStageRecordsAsTheEditorWritesThem)
{
    EXPECT_EQ(FormatCoolerRecord(singleStage(390), false, QLatin1Char('.')),
              "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39");
    EXPECT_EQ(FormatCoolerRecord(singleStage(400), false, QLatin1Char('.')),
              "12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.4");
    EXPECT_EQ(FormatCoolerRecord(singleStage(400, QLatin1Char(',')), false, QLatin1Char(',')),
              "12 12 14 14 0,7 254 1 1 1,5 1,7E-5 30 0,20 0,4");
}

// Section 0.049 is written as diameter 0.25, since the section is pi d^2 / 4 and sqrt(4 * 0.049 /
// pi) is about 0.2498.
TEST(FormatCoolerRecordTest, TwoStageRecordHasFourteenFields)
{
    EditorRecordTexts t = singleStage(400);
    t.A = t.B = QStringLiteral("20");
    t.A1 = t.B1 = QStringLiteral("30");
    t.C = QStringLiteral("999"); // hidden in two stage: not written
    t.TEC = QStringLiteral("31");
    t.TEH = QStringLiteral("127");
    t.D = QStringLiteral("1.2");
    t.L = QStringLiteral("40");
    t.T = 0.049;
    const QString record = FormatCoolerRecord(t, true, QLatin1Char('.'));
    EXPECT_EQ(record, "20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25 0.4");
    EXPECT_EQ(record.split(QLatin1Char(' ')).size(), 14);
}

TEST(FormatCoolerRecordTest, TextFieldsGoInAsTheyStandOnlyTheConvertedOnesAreFormatted)
{
    // Texts of a base written elsewhere, beyond the edits' patterns and ranges: kept byte for byte.
    EditorRecordTexts t = singleStage(390, QLatin1Char(','));
    t.A = QStringLiteral("150");
    t.H = QStringLiteral("0,755");
    t.C = QStringLiteral("1254");
    t.L = QStringLiteral("30,125");
    t.TR = 0.0001; // 1E-9
    t.TC = 0.1;    // 0.0001 itself is not written in exponent form
    EXPECT_EQ(FormatCoolerRecord(t, false, QLatin1Char(',')),
              "150 12 14 14 0,755 1254 1 1 1,5 1E-9 30,125 0,20 0,0001");
    // The two-stage counts are copied as they stand too, fractions included.
    t.TEC = QStringLiteral("31.25");
    t.TEH = QStringLiteral("127.12345");
    EXPECT_EQ(FormatCoolerRecord(t, true, QLatin1Char('.')).split(' ').mid(5, 2),
              QStringList({"31.25", "127.12345"}));
}

// The two-decimal diameter and the exponent-form Rho parse back to the edit values, and a count of
// 1254 survives the round trip.
TEST(FormatCoolerRecordTest, WrittenRecordsReadBackOnEitherSeparator)
{
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        EditorRecordTexts t = singleStage(390, sep);
        t.C = QStringLiteral("1254");
        CoolerParams p;
        ASSERT_EQ(ParseCoolerRecord(FormatCoolerRecord(t, false, sep), false, p),
                  CoolerRecordStatus::Complete);
        EXPECT_DOUBLE_EQ(p.H, 0.7);
        EXPECT_EQ(p.Pellets1, 1254);
        EXPECT_DOUBLE_EQ(p.Rho, 1.7e-5);
        EXPECT_DOUBLE_EQ(p.Diam, 0.2);
        EXPECT_DOUBLE_EQ(p.K, 0.39);
    }
}

// Diameter 0.2 gives pi * 0.04 / 4 = 0.0314, which the pattern shows as 0.031. Going back, sqrt(4
// * 0.031 / pi) = 0.19867.
TEST(WireTest, SectionAndDiameterConvertBothWays)
{
    EXPECT_EQ(FormatFloatPattern(EditorSectionPattern, WireSectionFromDiameter(0.2), QLatin1Char('.')),
              "0.031");
    EXPECT_NEAR(WireDiameterFromSection(0.031), 0.19867, 1e-5);
    EXPECT_NEAR(WireDiameterFromSection(WireSectionFromDiameter(0.37)), 0.37, 1e-12);
}

TEST(WireTest, EverySectionTheEditHoldsGivesAFiniteDiameter)
{
    // 4 * a would pass the largest double for sections above a quarter of it.
    const double section = WireSectionFromDiameter(1e154);
    ASSERT_TRUE(std::isfinite(section));
    EXPECT_NEAR(WireDiameterFromSection(section) / 1e154, 1.0, 1e-15);
    EXPECT_TRUE(std::isfinite(WireDiameterFromSection(std::numeric_limits<double>::max())));
}

// Text edits take the local separator, so "0.7" shows as "0,7", and the record's own "1,5" is
// accepted. The numeric edits get 1.7E-5 / 1e-5 = 1.7, pi * 0.2^2 / 4 = 0.0314159 and 0.39 / 1e-3
// = 390.
TEST(ParseEditorRecordTest, TextsGoIntoTheEditsAsTheyStandWithTheLocalSeparator)
{
    EditorRecordTexts t;
    ParseEditorRecord(QStringLiteral("12 12 14 14 0.7 254 1 1 1,5 1.7E-5 30 0.2 0.39"), false,
                      QLatin1Char(','), t);
    EXPECT_EQ(t.A, "12");
    EXPECT_EQ(t.B1, "14");
    EXPECT_EQ(t.H, "0,7");
    EXPECT_EQ(t.C, "254");
    EXPECT_EQ(t.D, "1,5");
    EXPECT_NEAR(t.TR, 1.7, 1e-12);
    EXPECT_EQ(t.L, "30");
    EXPECT_NEAR(t.T, 0.0314159, 1e-6);
    EXPECT_NEAR(t.TC, 390, 1e-9);
}

// A 13-field two-stage record has no K, so TC gets the legacy 400. A "*" field loads as 0 in a
// numeric edit and "0" in a text edit.
TEST(ParseEditorRecordTest, TwoStageLegacyAndStarRecords)
{
    EditorRecordTexts t;
    ParseEditorRecord(QStringLiteral("20 20 30 30 0.7 31 127 1 1 1.2 1.7E-5 40 0.25"), true, QLatin1Char('.'),
                      t);
    EXPECT_EQ(t.TEC, "31");
    EXPECT_EQ(t.TEH, "127");
    EXPECT_EQ(t.E, "1");
    EXPECT_EQ(t.L, "40");
    EXPECT_EQ(t.TC, 400) << "legacy record";

    ParseEditorRecord(QStringLiteral("12 12 14 14 0.7 254 1 1 1.5 * 30 0.2 *"), false, QLatin1Char('.'), t);
    EXPECT_EQ(t.TR, 0);
    EXPECT_EQ(t.TC, 0);
    ParseEditorRecord(QStringLiteral("12 * 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 0.39"), false,
                      QLatin1Char('.'), t);
    EXPECT_EQ(t.B, "0");
}

// EmptyEditorRecord has one field per place in the record, and loading it sets every edit, text or
// numeric, to zero.
TEST(ParseEditorRecordTest, AnIdWithoutRecordShowsZeros)
{
    for (bool twoStage : {false, true}) {
        EXPECT_EQ(EmptyEditorRecord(twoStage).split(' ').size(), twoStage ? 14 : 13);
        EditorRecordTexts t;
        t.A = t.TEC = t.C = QStringLiteral("9");
        t.TR = t.T = t.TC = 9;
        ParseEditorRecord(EmptyEditorRecord(twoStage), twoStage, QLatin1Char('.'), t);
        EXPECT_EQ(t.A, "0");
        EXPECT_EQ(twoStage ? t.TEC : t.C, "0");
        EXPECT_EQ(t.TR, 0);
        EXPECT_EQ(t.T, 0);
        EXPECT_EQ(t.TC, 0);
    }
}

// The length is checked before any edit is written. Eleven fields single-stage and twelve
// two-stage are one short of the legacy forms, and A and TR keep their values.
TEST(ParseEditorRecordTest, RecordsShorterThanTheLegacyFormChangeNoEdit)
{
    EditorRecordTexts t;
    t.A = QStringLiteral("old");
    t.TR = 5;
    EXPECT_THROW(ParseEditorRecord(QStringLiteral("12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30"), false,
                                   QLatin1Char('.'), t),
                 ConversionError);
    EXPECT_THROW(ParseEditorRecord(QStringLiteral("12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2"), true,
                                   QLatin1Char('.'), t),
                 ConversionError);
    EXPECT_EQ(t.A, "old");
    EXPECT_EQ(t.TR, 5);
}

// Edits fill in record order: D, before the unconvertible Rho, is set, and L, after it, keeps
// "old".
TEST(ParseEditorRecordTest, AFieldThatDoesNotConvertStopsTheLoadingThere)
{
    EditorRecordTexts t;
    t.L = QStringLiteral("old");
    EXPECT_THROW(ParseEditorRecord(QStringLiteral("12 12 14 14 0.7 254 1 1 1.5 abc 30 0.2 0.39"), false,
                                   QLatin1Char('.'), t),
                 ConversionError);
    EXPECT_EQ(t.D, "1.5") << "filled before the failing field";
    EXPECT_EQ(t.L, "old") << "after it";
}

// A number that the edit's units carry past the largest double would be written back as "INF", a record
// that neither reader takes: it does not load, like a field that does not convert.
TEST(ParseEditorRecordTest, ANumberOutOfRangeInTheEditsUnitsStopsTheLoadingThere)
{
    struct Case {
        const char *record;
        const char *lastSet; // the text field L, set before the numbers
    } cases[] = {
        {"12 12 14 14 0.7 254 1 1 1.5 1E305 30 0.2 0.39", nullptr}, // Rho * 1e5
        {"12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 1E200 0.39", "30"}, // diameter squared
        {"12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.2 1E307", "30"},  // K * 1e3
        {"12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 1E200", "30"},      // without K
    };
    // Each value overflows once scaled: 1E305 / 1e-5 = 1e310, pi * (1E200)^2 / 4 is about 7.9e399,
    // and 1E307 / 1e-3 = 1e310. All of these pass about 1.8e308, and the last case fails on the
    // diameter alone.
    for (const Case &c : cases) {
        EditorRecordTexts t;
        t.L = QStringLiteral("old");
        t.T = 7;
        t.TC = 8;
        EXPECT_THROW(ParseEditorRecord(QString::fromLatin1(c.record), false, QLatin1Char('.'), t),
                     ConversionError)
            << c.record;
        EXPECT_EQ(t.L, c.lastSet ? QString::fromLatin1(c.lastSet) : QStringLiteral("old")) << c.record;
        // Whichever step fails, no numeric edit is left infinite.
        EXPECT_TRUE(std::isfinite(t.TR) && std::isfinite(t.T) && std::isfinite(t.TC)) << c.record;
    }
}

class CoolerIdTest : public TempFolderTest
{
};

// A storable ID is non-empty and has no white space at either end, including no-break space,
// vertical tab and form feed. It does not start with "[" or ";", has no "=", CR or LF, and fits
// the file's code page. Inner blanks and "]" are allowed.
TEST_F(CoolerIdTest, OnlyIdsAKeyCanHoldAreStorable)
{
    const IniFile west(path(QStringLiteral("w.tec")), AnsiCodePage::Windows1252);
    const IniFile cyrillic(path(QStringLiteral("c.tec")), AnsiCodePage::Windows1251);
    for (const char *ok : {"ABC", "TEC1-127-06L", "Default", "a b", "x]"})
        EXPECT_TRUE(IsStorableCoolerId(west, QString::fromLatin1(ok))) << ok;
    for (const char *bad :
         {"", " ABC", "ABC ", "[x", ";x", "x=y", "A\nB", "A\rB", "ABC\xA0", "\x0BKey", "ABC\x0C"})
        EXPECT_FALSE(IsStorableCoolerId(west, QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(IsStorableCoolerId(west, QString::fromUtf8("ТЭМ-1")));
    EXPECT_TRUE(IsStorableCoolerId(cyrillic, QString::fromUtf8("ТЭМ-1")));
}

// Writing "abc" replaces the ABC line in place and keeps the stored case of the key. "T" goes into
// [2stage] with the counts "0 0" where C stood. An ID of one blank throws IniFileError.
TEST_F(CoolerIdTest, WriteReplacesTheRecordOfAnExistingIdInPlace)
{
    const QString file = path(QStringLiteral("base.tec"));
    writeBytes(file, "[1stage]\r\nDefault=1 1 1 1 1 1 1 1 1 1E-5 1 1.00 0.4\r\nABC=old\r\n[2stage]\r\n");
    IniFile base(file, AnsiCodePage::Windows1252);
    WriteCoolerRecord(base, false, QStringLiteral("abc"), singleStage(390), QLatin1Char('.'));
    WriteCoolerRecord(base, true, QStringLiteral("T"), singleStage(400), QLatin1Char('.'));
    EXPECT_EQ(readBytes(file), "[1stage]\r\nDefault=1 1 1 1 1 1 1 1 1 1E-5 1 1.00 0.4\r\n"
                               "ABC=12 12 14 14 0.7 254 1 1 1.5 1.7E-5 30 0.20 0.39\r\n"
                               "[2stage]\r\nT=12 12 14 14 0.7 0 0 1 1 1.5 1.7E-5 30 0.20 0.4\r\n");
    EXPECT_THROW(WriteCoolerRecord(base, false, QStringLiteral(" "), singleStage(390), QLatin1Char('.')),
                 IniFileError);
}

} // namespace
} // namespace varnis::test
