// Shortest round-trip digit strings from std::to_chars; rounding works on the digits, so halves go away from
// zero.
#include "core/DecimalDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace varnis::detail
{

namespace
{

void stripTrailingZeros(DecimalDigits &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Whether the digits read back as a finite double; only numbers of 309 integer digits can fail.
bool readsAsFinite(const DecimalDigits &d)
{
    if (d.exponent < 309)
        return true;
    if (d.exponent > 309)
        return false;
    const std::string text = "0." + d.digits + "e309";
    double value = 0;
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

} // namespace

DecimalDigits ToDecimalDigits(double value)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0.0 || !std::isfinite(value))
        return d;
    char buf[64];
    // The shortest digits that read back as the same double: the value as the operator knows it, so
    // 25 + 273.15 rounds as 298.15 and not as its binary neighbour 298.14999999999997.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string text(buf, res.ptr); // d.ddde+xx or de+xx
    const auto e = text.find('e');
    d.digits = text.substr(0, 1);
    if (text[1] == '.') // a single digit comes without the point
        d.digits += text.substr(2, e - 2);
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    stripTrailingZeros(d);
    return d;
}

void RoundDecimalDigits(DecimalDigits &d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        const DecimalDigits down = d;
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[i] == '9') {
                d.digits[i] = '0';
            } else {
                ++d.digits[i];
                break;
            }
        }
        if (i < 0) { // all nines, or nothing kept: one digit more in front
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
        // Just below the largest double, rounding up gives a number no double holds, which no reader
        // takes back; such a value is rounded toward zero instead.
        if (!readsAsFinite(d))
            d = down;
    }
    stripTrailingZeros(d);
}

void RoundDecimalDigits(DecimalDigits &d, int maxSignificant, int decimals)
{
    if (d.isZero())
        return;
    RoundDecimalDigits(d, std::min(maxSignificant, d.exponent + decimals));
}

std::string IntegerDigits(const DecimalDigits &d)
{
    if (d.exponent <= 0 || d.isZero())
        return {};
    std::string s = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent));
    s.append(d.exponent - s.size(), '0');
    return s;
}

std::string FractionDigits(const DecimalDigits &d)
{
    if (d.isZero())
        return {};
    if (d.exponent >= 0)
        return d.exponent < static_cast<int>(d.digits.size()) ? d.digits.substr(d.exponent) : std::string();
    return std::string(-d.exponent, '0') + d.digits;
}

} // namespace varnis::detail
