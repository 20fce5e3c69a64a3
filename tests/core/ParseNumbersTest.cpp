// Text to number: "." and "," both accepted, the whole text must be the number.
#include "CoreTestSupport.h"

#include "core/Errors.h"
#include "core/Numbers.h"

#include <cmath>

namespace varnis::test
{
namespace
{

// Each text goes through both the throwing ParseReal and TryParseReal, which must agree; "1e-400"
// is too small for a double and is accepted as 0, while "1e999", too large, is among the rejected
// texts below.
TEST(ParseRealTest, AcceptsEitherSeparatorSignsExponentsAndSurroundingBlanks)
{
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"1.5", 1.5},       {"1,5", 1.5},       {" 2.25 ", 2.25}, {"-3", -3},     {"+4", 4},
        {"1.7E-5", 1.7e-5}, {"1,7e-5", 1.7e-5}, {".5", 0.5},      {"5.", 5},      {"1e3", 1000},
        {"0", 0},           {"-0,016", -0.016}, {"12", 12},       {"1E+02", 100}, {"1e-400", 0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ParseReal(QString::fromLatin1(c.text)), c.value) << c.text;
        EXPECT_EQ(TryParseReal(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(ParseRealTest, RejectsEverythingElse)
{
    // Empty and blank text, repeated or mixed separators, inner blanks, trailing letters,
    // hexadecimal, nan, inf, overflow and a fractional exponent are all covered; each must throw
    // ConversionError and give no value from TryParseReal.
    for (const char *text :
         {"",    " ",   "abc",  "1.2.3", "1,2.3", "1 000", "1e",   "e5",    "--1", "1.5x",
          "nan", "inf", "0x10", "1e999", "-",     ".",     "1..5", "12 12", "*",   "1.5e2.5"}) {
        EXPECT_THROW(ParseReal(QString::fromLatin1(text)), ConversionError) << text;
        EXPECT_FALSE(TryParseReal(QString::fromLatin1(text))) << text;
    }
}

TEST(ParseRealTest, ErrorNamesTheText)
{
    try {
        ParseReal(QStringLiteral("12a"));
        FAIL() << "no error";
    } catch (const ConversionError &e) {
        // The message quotes the rejected text whole, in single quotes.
        EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
    }
}

// Given a separator, the other one is just an invalid character, while blanks around the number
// are still allowed.
TEST(ParseRealTest, WithAGivenSeparatorOnlyThatOneCounts)
{
    EXPECT_EQ(TryParseReal(QStringLiteral(" 7.9 "), QLatin1Char('.')), 7.9);
    EXPECT_FALSE(TryParseReal(QStringLiteral("7.9"), QLatin1Char(',')));
    EXPECT_EQ(TryParseReal(QStringLiteral("7,9"), QLatin1Char(',')), 7.9);
    EXPECT_FALSE(TryParseReal(QStringLiteral("7,9"), QLatin1Char('.')));
}

// Cases with a value check ParseInt too, and cases without one must throw; the int range is exact,
// so 2147483647 passes and 2147483648, one above, fails.
TEST(ParseIntTest, DecimalIntegersOnly)
{
    const struct {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+3", 3},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"4.0", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TryParseInt(QString::fromLatin1(c.text)), c.value) << c.text;
        if (c.value)
            EXPECT_EQ(ParseInt(QString::fromLatin1(c.text)), *c.value) << c.text;
        else
            EXPECT_THROW(ParseInt(QString::fromLatin1(c.text)), ConversionError) << c.text;
    }
}

} // namespace
} // namespace varnis::test
