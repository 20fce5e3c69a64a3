// Text to number conversion: one strict grammar for reals, decimal integers, and the locale separators.
#include "core/Numbers.h"

#include "core/Errors.h"

#include <QLocale>
#include <charconv>
#include <limits>
#include <string>

namespace varnis
{

namespace
{

// Only '0' to '9' count, not the digits of other scripts that QChar::isDigit would accept.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Checks the grammar [sign] digits [sep digits] [E [sign] digits] (at least one mantissa digit) and
// converts it independently of the process locale.
std::optional<double> parseRealText(const QString &text, QChar sep1, QChar sep2)
{
    const QString t = text.trimmed();
    // buf collects the number in the form std::from_chars reads, with '.' as the separator
    // whatever the input used, and without the sign, which is applied at the end.
    std::string buf;
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    int mantissaDigits = 0;
    // intDigits and leadingFractionZeros give the power of ten of the mantissa, used only when
    // from_chars reports the value out of range.
    int intDigits = 0; // without leading zeros
    int leadingFractionZeros = 0;
    bool nonZeroSeen = false;
    for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++mantissaDigits) {
        nonZeroSeen = nonZeroSeen || t[i] != QLatin1Char('0');
        if (nonZeroSeen)
            ++intDigits;
        buf.push_back(char(t[i].unicode()));
    }
    // Only one separator is taken: in "1,234.5" the '.' is left over and the text fails.
    if (i < t.size() && (t[i] == sep1 || t[i] == sep2)) {
        buf.push_back('.');
        for (++i; i < t.size() && isAsciiDigit(t[i]); ++i, ++mantissaDigits) {
            if (!nonZeroSeen && t[i] == QLatin1Char('0'))
                ++leadingFractionZeros;
            nonZeroSeen = nonZeroSeen || t[i] != QLatin1Char('0');
            buf.push_back(char(t[i].unicode()));
        }
    }
    // ".5" and "5." have mantissa digits; ".", "+" or "E5" do not and fail.
    if (mantissaDigits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        buf.push_back('e');
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            expNegative = t[i] == QLatin1Char('-');
            buf.push_back(char(t[i++].unicode()));
        }
        int expDigits = 0;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++expDigits) {
            buf.push_back(char(t[i].unicode()));
            // The exponent stops growing at 1000000, so a long run of digits cannot overflow it,
            // while buf still receives every digit.
            if (exponent < 1000000)
                exponent = exponent * 10 + t[i].digitValue();
        }
        if (expDigits == 0)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    // Anything left after the number, as in "1.5abc" or "1e5x", makes the whole text fail.
    if (i != t.size())
        return std::nullopt;
    if (buf.front() == '.')
        buf.insert(buf.begin(), '0');
    double value = 0;
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large fails like any non-number; too small is zero.
        const long long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
        if (magnitude > 0)
            return std::nullopt;
        value = 0;
    } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
        return std::nullopt;
    }
    // The sign is applied after conversion, so "-0" yields negative zero.
    return negative ? -value : value;
}

} // namespace

QChar SystemDecimalSep()
{
    const QString sep = QLocale::system().decimalPoint();
    // A locale with no decimal point falls back to '.', and only the first character of a longer
    // separator is used.
    return sep.isEmpty() ? QLatin1Char('.') : sep.front();
}

QChar SystemGroupSep()
{
    const QString sep = QLocale::system().groupSeparator();
    return sep.isEmpty() ? QLatin1Char(',') : sep.front();
}

double ParseReal(const QString &text)
{
    if (const auto value = TryParseReal(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
}

std::optional<double> TryParseReal(const QString &text)
{
    return parseRealText(text, QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> TryParseReal(const QString &text, QChar decimalSep)
{
    // Only the given separator is accepted, so with ',' the text "1.5" fails.
    return parseRealText(text, decimalSep, decimalSep);
}

int ParseInt(const QString &text)
{
    if (const auto value = TryParseInt(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

std::optional<int> TryParseInt(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    // An empty text or a sign alone gives no value.
    if (i == t.size())
        return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (!isAsciiDigit(t[i]))
            return std::nullopt;
        value = value * 10 + t[i].digitValue();
        // The value may reach INT_MAX+1 so that "-2147483648" passes here; the range check after
        // negation then rejects "2147483648", and the early stop keeps a long digit string from
        // overflowing long long.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace varnis
