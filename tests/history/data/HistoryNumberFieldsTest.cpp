// Number fields of history files from elsewhere: each reads as one number, or the file is refused with
// its line and field named; a line with more fields than the header is refused.
#include "history/data/HistoryCsv.h"

#include <gtest/gtest.h>
#include <string>

namespace varnis::test
{
namespace
{

constexpr AnsiCodePage Cp1252 = AnsiCodePage::Windows1252;
const QByteArray Bom = "\xEF\xBB\xBF";

QString refusal(const QByteArray &bytes, QChar decimalSep)
{
    try {
        ReadHistoryCsv(bytes, decimalSep, Cp1252);
    } catch (const HistoryFormatError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(read)");
}

struct ReadsCase {
    const char *name;
    QByteArray bytes; // the field, as the file holds it
    bool utf8;
    QChar decimalSep;
    double value;
};

std::ostream &operator<<(std::ostream &os, const ReadsCase &c)
{
    return os << c.name;
}

const ReadsCase readsCases[] = {
    {"EnDashOfTheCodePage",
     "\x96"
     "5,2",
     false, QLatin1Char('.'), -5.2},
    {"MinusSignInUtf8",
     "\xE2\x88\x92"
     "5.2",
     true, QLatin1Char(','), -5.2},
    {"EnDashInUtf8BeforeAnExponent",
     "\xE2\x80\x93"
     "0,5E-3",
     true, QLatin1Char('.'), -0.0005},
    {"BlanksGroupingThrees", "1 234 567,5", false, QLatin1Char(','), 1234567.5},
    {"NoBreakSpaceGroupingThrees",
     "\xC2\xA0"
     "12\xC2\xA0"
     "345",
     true, QLatin1Char('.'), 12345},
    {"BlankAfterTheSign", "- 5", false, QLatin1Char('.'), -5},
    {"PlusSigns", "+1.5E+3", false, QLatin1Char('.'), 1500},
};

class HistoryNumberReads : public ::testing::TestWithParam<ReadsCase>
{
};

TEST_P(HistoryNumberReads, AsOneNumber)
{
    const ReadsCase &c = GetParam();
    const QByteArray bytes = (c.utf8 ? Bom : QByteArray()) + "NAME;T\r\nM1;" + c.bytes + "\r\n";
    QList<HistoryRecord> rows;
    ASSERT_NO_THROW(rows = ReadHistoryCsv(bytes, c.decimalSep, Cp1252));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].T, c.value);
}

INSTANTIATE_TEST_SUITE_P(Fields, HistoryNumberReads, ::testing::ValuesIn(readsCases),
                         [](const ::testing::TestParamInfo<ReadsCase> &info) { return info.param.name; });

struct RefusedCase {
    const char *name;
    const char *field; // UTF-8
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c)
{
    return os << c.name;
}

// Each of these read as no value, as a number without its sign, or as digits joined into another number.
const RefusedCase refusedCases[] = {
    {"TwoSeparators", "2.05.12"},
    {"ExponentWithoutDigits", "1e"},
    {"SignAfterTheDigits", "5-"},
    {"TwoMinusSigns", "--5"},
    {"PlusThenMinus", "+-5"},
    {"DashThenMinus", "\xE2\x80\x93-5"},
    {"TooLargeForADouble", "1e999"},
    {"TwoNumbers", "24.3 25.1"},
    {"BlankInsideAGroupOfThree", "24 3"},
    {"FirstGroupOfFourDigits", "1234 567"},
    {"BlankBeforeTheSeparator", "1 234 .5"},
};

class HistoryNumberRefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(HistoryNumberRefused, NamingItsLineAndField)
{
    const RefusedCase &c = GetParam();
    const QByteArray bytes = Bom + "NAME;T;R\r\nM1;1;2\r\nM2;3;" + QByteArray(c.field) + "\r\n";
    EXPECT_EQ(refusal(bytes, QLatin1Char('.')),
              QStringLiteral("line 3, field R: \"%1\" is not a number").arg(QString::fromUtf8(c.field)));
}

INSTANTIATE_TEST_SUITE_P(Fields, HistoryNumberRefused, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// An unquoted ";" in a name moves every later field one column on; the line is refused rather than read
// with T in R's place.
TEST(HistoryFieldCount, ALineWithMoreFieldsThanTheHeaderIsRefused)
{
    const QByteArray header =
        "CHECKED;NAME;T;R;REFT;REFR;TIME;DTMAX;Z;IM;CORR;POLARITY;DT;COMMENTS;DEVICEID;DEVICENUM\r\n";
    const QByteArray good = "1;M1;27;2.0512;27;2.0512;9.87;68.2;0.812;50;1;OK;2026-12-11;batch;KR;7\r\n";
    const QByteArray shifted = "1;M1;b;27;2.0512;27;2.0512;9.87;68.2;0.812;50;1;OK;2026-12-11;batch;KR;\r\n";
    EXPECT_EQ(refusal(header + good + shifted, QLatin1Char('.')),
              QStringLiteral("line 3 holds 17 fields, more than the 16 of the header"));
    EXPECT_EQ(ReadHistoryCsv(header + good, QLatin1Char('.'), Cp1252).size(), 1);
}

} // namespace
} // namespace varnis::test
