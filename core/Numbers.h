// Number rules of the programs: text to number conversion and the number forms on screen and in files.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace varnis
{

// Decimal and grouping separators of the system locale.
QChar SystemDecimalSep();
QChar SystemGroupSep();

// Whole text a real number ("." and "," both act as the decimal separator; optional sign and exponent;
// blanks around it allowed). Throws ConversionError otherwise, and on overflow.
double ParseReal(const QString &text);
std::optional<double> TryParseReal(const QString &text);
// The same grammar with only the given decimal separator accepted.
std::optional<double> TryParseReal(const QString &text, QChar decimalSep);

// Whole text a decimal 32-bit integer (optional sign, blanks around it allowed).
// Throws ConversionError otherwise.
int ParseInt(const QString &text);
std::optional<int> TryParseInt(const QString &text);

// The main program's rule for numbers on screen: rounded half away from zero to at most P significant
// digits and at most D decimals, fixed notation with exactly D decimals; scientific form ("1.25E003")
// when the integer part has more than P digits.
QString FixedText(double value, int P, int D, QChar decimalSep = SystemDecimalSep());

// The general number form: the shortest text holding the value to 15 significant digits, exponent form
// ("1.7E-5") below 0.0001 and from 1E15 on.
QString GeneralFloatText(double value, QChar decimalSep = SystemDecimalSep());

// A display pattern of "0" and "#" digit places, "." and "," (grouping), quoted or plain literal text,
// and up to three ";"-separated sections for positive, negative and zero values:
// "#0.########;(#0.########)", "#,##0.00", "0.##", "0.00". Rounds half away from zero.
QString FormatFloatPattern(const QString &pattern, double value, QChar decimalSep = SystemDecimalSep(),
                           QChar groupSep = SystemGroupSep());

} // namespace varnis
