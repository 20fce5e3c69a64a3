// Decimal digit strings of doubles and their rounding, shared by the number formatters.
#pragma once

#include <string>

namespace varnis::detail
{

// value = 0.d1d2d3... x 10^exponent; digits has no leading or trailing zeros and is empty for zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
};

// The finite value's shortest decimal digits that read back as the same double.
DecimalDigits ToDecimalDigits(double value);

// Keeps the first keep significant digits (none when keep <= 0), rounding half away from zero, except
// where that would pass the largest double: then toward zero.
void RoundDecimalDigits(DecimalDigits &d, int keep);

// Keeps at most maxSignificant significant digits and at most decimals digits after the point.
void RoundDecimalDigits(DecimalDigits &d, int maxSignificant, int decimals);

// Integer digits of the value (at least "0" when minDigits is 1) and its fraction digits.
std::string IntegerDigits(const DecimalDigits &d);
std::string FractionDigits(const DecimalDigits &d);

} // namespace varnis::detail
