// Number forms: FixedText, the general form and display patterns, with "." and "," separators.
#include "CoreTestSupport.h"

#include "core/Numbers.h"

#include <cmath>
#include <limits>

namespace varnis::test
{
namespace
{

TEST(FixedTextTest, RoundsToSignificantDigitsAndDecimals)
{
    // P is the number of significant digits and D the number of decimals.
    const struct {
        double value;
        int P, D;
        const char *text;
    } cases[] = {
        {1.236, 3, 3, "1.240"}, // decimals beyond P significant digits are 0
        {0.016, 3, 2, "0.02"},  // the D-th decimal comes first
        {23.46, 3, 1, "23.5"},
        {23.46 + 273.15, 4, 1, "296.6"},
        {1250, 3, 3, "1.25E003"}, // integer part longer than P: scientific
        {10000, 3, 1, "1E4"},
        {12345, 3, 1, "1.23E4"},
        {999.96, 3, 1, "1E3"}, // rounding carries into a fourth integer digit
        {999.4, 3, 1, "999.0"},
        {0, 3, 2, "0.00"},
        {-1.236, 3, 3, "-1.240"},
        {-0.0004, 3, 3, "0.000"}, // rounds to zero: no sign
        {0.125, 3, 2, "0.13"},    // halves go away from zero
        {25.0 + 273.15, 4, 1, "298.2"},
        {2.675, 3, 2, "2.68"}, // halves as written, not their binary neighbours
        {-0.125, 3, 2, "-0.13"},
        {2.5, 3, 0, "3"},
        {-1, 3, 1, "-1.0"},
        {0.0005, 3, 3, "0.001"},
        {99.95, 3, 1, "100.0"}, // three integer digits still fit P = 3
        {1.5e-7, 3, 2, "0.00"},
        {123.456, 6, 2, "123.46"},
    };
    for (const auto &c : cases) {
        // The streamed values name the failing case, because one test runs all rows.
        EXPECT_EQ(FixedText(c.value, c.P, c.D, QLatin1Char('.')), QString::fromLatin1(c.text))
            << c.value << " P=" << c.P << " D=" << c.D;
    }
}

TEST(FixedTextTest, UsesTheGivenDecimalSeparator)
{
    EXPECT_EQ(FixedText(1.236, 3, 3, QLatin1Char(',')), "1,240");
    EXPECT_EQ(FixedText(1250, 3, 3, QLatin1Char(',')), "1,25E003");
    EXPECT_EQ(FixedText(42, 3, 0, QLatin1Char(',')), "42");
}

TEST(FixedTextTest, NonFiniteValuesHaveNames)
{
    // NaN and infinities are written as upper-case names, with the sign kept for negative
    // infinity.
    EXPECT_EQ(FixedText(std::numeric_limits<double>::quiet_NaN(), 3, 2, QLatin1Char('.')), "NAN");
    EXPECT_EQ(FixedText(-std::numeric_limits<double>::infinity(), 3, 2, QLatin1Char('.')), "-INF");
}

TEST(GeneralFloatTextTest, ShortestTextTo15DigitsWithExponentBelowOneTenThousandth)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1.7 * 1e-5, "1.7E-5"},
        {0.0001, "0.0001"},
        {0.00009, "9E-5"},
        {390 * 1e-3, "0.39"},
        {400 * 1e-3, "0.4"},
        {0, "0"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.25e-12, "1.25E-12"},
        {30, "30"},
        {1.0 / 3, "0.333333333333333"},
        {-1.7e-5, "-1.7E-5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GeneralFloatText(c.value, QLatin1Char('.')), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(GeneralFloatText(1.7e-5, QLatin1Char(',')), "1,7E-5");
    EXPECT_EQ(GeneralFloatText(0.39, QLatin1Char(',')), "0,39");
}
TEST(GeneralFloatTextTest, NumbersNearTheLargestDoubleAreWrittenSoThatTheyReadBack)
{
    constexpr double max = std::numeric_limits<double>::max();
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {max, "1.79769313486231E308"}, // 1.79769313486232E308 would be beyond every double
        {-max, "-1.79769313486231E308"},
        {std::nextafter(max, 0.0), "1.79769313486231E308"},
        {1.797693134862315e308, "1.79769313486231E308"},
        {1.797693134862305e308, "1.79769313486231E308"}, // still rounded up: it stays a double
        {9.999999999999999e307, "1E308"},
    };
    for (const auto &c : cases) {
        const QString text = GeneralFloatText(c.value, QLatin1Char('.'));
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
        // Reading the text back shows it stays finite. A ratio within 1e-14 is expected rather
        // than equality, because 15 digits cannot hold every double exactly.
        const std::optional<double> back = TryParseReal(text);
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_NEAR(*back / c.value, 1.0, 1e-14) << c.text;
    }
}

TEST(FormatFloatPatternTest, NumbersNearTheLargestDoubleReadBack)
{
    constexpr double max = std::numeric_limits<double>::max();
    // Every pattern, with and without grouping, must give text that parses back for the largest
    // doubles.
    for (const double value : {max, -max, 1.797693134862315e308}) {
        for (const char *pattern : {"0.##", "0.00", "#,##0.00"}) {
            const QString text =
                FormatFloatPattern(QString::fromLatin1(pattern), value, QLatin1Char('.'), QLatin1Char(' '));
            QString plain = text;
            // Grouping spaces are removed before parsing, since TryParseReal is given plain
            // digits.
            plain.remove(QLatin1Char(' '));
            const std::optional<double> back = TryParseReal(plain);
            ASSERT_TRUE(back.has_value()) << pattern << " " << value;
            EXPECT_NEAR(*back / value, 1.0, 1e-14) << pattern << " " << value;
        }
    }
    // Three significant digits of the largest double would round up to 1.80E308, beyond any
    // double, so the digits are cut down to 1.79E308 instead.
    EXPECT_EQ(FixedText(max, 3, 2, QLatin1Char('.')), "1.79E308");
}

TEST(FormatFloatPatternTest, DisplayPatterns)
{
    // Sections separated by ";" are used for positive, negative and zero values. Quoted text is
    // copied literally, "0" forces a digit and "#" drops an unneeded one, and a "," in the integer
    // part turns on thousands grouping. A negative value that rounds to zero takes the positive
    // section.
    const struct {
        const char *pattern;
        double value;
        const char *text;
    } cases[] = {
        {"#0.########;(#0.########)", -0.0123, "(0.0123)"},
        {"#0.########;(#0.########)", 0.000000004, "0"},
        {"#0.########;(#0.########)", -0.000000004, "0"}, // rounds to zero: the positive form
        {"#0.########;-#0.########", -0.5, "-0.5"},
        {"#0.#####;(#0.#####)", 1.234567, "1.23457"},
        {"#0.####;(#0.####)", 2, "2"},
        {"0.##", 20, "20"},
        {"0.##", 1.25, "1.25"},
        {"0.##", 1.2, "1.2"},
        {"0.##", 0.125, "0.13"},
        {"0.##", -1.5, "-1.5"}, // one section: minus sign added
        {"0.##;(0.##)", -0.001, "0"},
        {"0.0", 20, "20.0"},
        {"0.#", 20, "20"},
        {"0.00", 0.198669, "0.20"},
        {"0.###", 0.0314159, "0.031"},
        {"0.####", 31, "31"},
        {"0.###########", 1.7, "1.7"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,#####0.00000", 1234567.891, "1,234,567.89100"},
        {",0;(,0)", 1254, "1,254"},
        {",0;(,0)", -5, "(5)"},
        {"0", 254.4, "254"},
        {"0", -3, "-3"},
        {"#.##", 0.5, ".5"},
        {"'x='0.0' u'", 1.25, "x=1.3 u"},
        {"0.00;(0.00);zero", 0, "zero"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(
            FormatFloatPattern(QString::fromLatin1(c.pattern), c.value, QLatin1Char('.'), QLatin1Char(',')),
            QString::fromLatin1(c.text))
            << c.pattern << " " << c.value;
    }
}

TEST(FormatFloatPatternTest, UsesTheGivenSeparators)
{
    // The decimal and grouping characters come from the arguments, not from the pattern's "." and
    // ",".
    EXPECT_EQ(FormatFloatPattern(QStringLiteral("#,##0.00"), 1234.5, QLatin1Char(','), QLatin1Char('.')),
              "1.234,50");
    // The pattern has no grouping, so the no-break space passed as separator never appears.
    EXPECT_EQ(FormatFloatPattern(QStringLiteral("0.##"), 0.7, QLatin1Char(','), QChar(0xA0)), "0,7");
}

} // namespace
} // namespace varnis::test
