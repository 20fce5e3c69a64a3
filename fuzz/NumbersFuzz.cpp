// Number texts: the parsers agree with each other, and every number form the programs write reads back
// as the value it stands for (to its digits), and is written again the same.
#include "FuzzSupport.h"

#include "core/Errors.h"
#include "core/Numbers.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace varnis;

namespace
{

void checkParsers(const QString &text, QChar sep)
{
    const std::optional<double> real = TryParseReal(text);
    std::optional<double> thrown;
    try {
        thrown = ParseReal(text);
    } catch (const ConversionError &) {
    }
    VARNIS_FUZZ_CHECK(real.has_value() == thrown.has_value() && (!real || *real == *thrown), text);
    // One separator accepted is a narrower grammar than both: what it reads, both read the same.
    if (const std::optional<double> narrow = TryParseReal(text, sep))
        VARNIS_FUZZ_CHECK(real && *real == *narrow, text);

    const std::optional<int> integer = TryParseInt(text);
    std::optional<int> thrownInt;
    try {
        thrownInt = ParseInt(text);
    } catch (const ConversionError &) {
    }
    VARNIS_FUZZ_CHECK(integer == thrownInt, text);
    if (integer)
        VARNIS_FUZZ_CHECK(real && *real == *integer, text);
}

// Reads a written form back: within `tolerance` of the value, and written again the same by `write`.
template <typename Write>
void checkRoundTrip(const char *form, double value, QChar sep, double tolerance, Write write)
{
    const QString text = write(value);
    const std::optional<double> back = TryParseReal(text, sep);
    if (!back)
        fuzz::fail(
            form, QStringLiteral("%1 written as '%2', which does not read").arg(value, 0, 'g', 17).arg(text));
    // The value's own decimal digits stand within half a spacing of it, and so does the value read back.
    const double spacing =
        std::nextafter(std::fabs(value), std::numeric_limits<double>::infinity()) - std::fabs(value);
    const double allowed = tolerance * (1 + 1e-9) + spacing;
    if (!(std::fabs(*back - value) <= allowed))
        fuzz::fail(form, QStringLiteral("%1 written as '%2' reads %3")
                             .arg(value, 0, 'g', 17)
                             .arg(text)
                             .arg(*back, 0, 'g', 17));
    const QString again = write(*back);
    if (again != text)
        fuzz::fail(form, QStringLiteral("'%1' read back and written as '%2'").arg(text, again));
}

const char *const ProgramPatterns[] = {"0.##", "0.00", "0.####", "0.###########", "0.###", "0.#", "0"};

int fractionPlaces(const char *pattern)
{
    const char *dot = std::strchr(pattern, '.');
    return dot ? int(std::strlen(dot + 1)) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 11)
        return 0;
    const QChar sep = (data[0] & 1) ? QLatin1Char(',') : QLatin1Char('.');
    const QChar group = sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    double value;
    std::memcpy(&value, data + 1, sizeof value);
    const int P = 1 + data[9] % 18;
    const int D = data[10] % 19;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 11), qsizetype(size - 11));

    checkParsers(text, sep);
    FormatFloatPattern(text.left(64), value, sep, group);
    FormatFloatPattern(text.left(64), std::round(value), sep, group);

    if (!std::isfinite(value))
        return 0;
    const double magnitude = std::fabs(value);
    // 15 significant digits; just below the largest double, where the nearest 15 digits would pass it, the
    // form rounds toward zero: a whole unit of the 15th digit.
    const double generalTolerance = magnitude * (magnitude > 1.79769313486231e308 ? 1e-14 : 5e-15);
    checkRoundTrip("general form", value, sep, generalTolerance,
                   [&](double v) { return GeneralFloatText(v, sep); });
    // Rounded to at most P significant digits and at most D decimals; the scientific form keeps P digits.
    const double fixedTolerance = std::max(0.5 * std::pow(10.0, -D), magnitude * 0.5 * std::pow(10.0, 1 - P));
    if (magnitude * (1 + 1e-9) + fixedTolerance < std::numeric_limits<double>::max()) {
        checkRoundTrip("fixed form", value, sep, fixedTolerance,
                       [&](double v) { return FixedText(v, P, D, sep); });
    }
    const char *pattern = ProgramPatterns[data[9] % std::size(ProgramPatterns)];
    // Patterns round the 15-digit form of the value to their decimals: both roundings add up.
    const double patternTolerance = 0.5 * std::pow(10.0, -fractionPlaces(pattern)) + magnitude * 5e-15;
    if (magnitude * (1 + 1e-9) + patternTolerance < std::numeric_limits<double>::max()) {
        checkRoundTrip(pattern, value, sep, patternTolerance,
                       [&](double v) { return FormatFloatPattern(QLatin1String(pattern), v, sep, group); });
    }
    return 0;
}
