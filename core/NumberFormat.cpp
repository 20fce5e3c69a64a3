// Number to text: FixedText, the general form and display patterns, all rounding on decimal digits.
#include "core/DecimalDigits.h"
#include "core/Numbers.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace varnis
{

using detail::DecimalDigits;

namespace
{

QString latin(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<QString> nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return std::nullopt;
}

// First digit, the further digits after the separator when there are any, then "E" and the power of ten.
QString scientificText(const DecimalDigits &d, QChar sep, int minExponentDigits)
{
    QString s = d.negative ? QStringLiteral("-") : QString();
    s += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1)
        s += sep + latin(d.digits.substr(1));
    const int power = d.exponent - 1;
    s += QLatin1Char('E');
    if (power < 0)
        s += QLatin1Char('-');
    s += QString::number(std::abs(power)).rightJustified(minExponentDigits, QLatin1Char('0'));
    return s;
}

// One ";"-separated section of a display pattern, scanned for its digit places.
struct PatternSection {
    QString prefix;        // literal text before the first digit place (and inside the integer places)
    QString suffix;        // literal text after the decimal point's digit places
    int minIntDigits = 0;  // "0" places from the first "0" to the point
    int fracDigits = 0;    // all places after the point
    int minFracDigits = 0; // up to the last "0" after the point
    bool grouping = false; // a "," anywhere
    bool hasDigitPlaces = false;
};

QStringList splitSections(const QString &pattern)
{
    QStringList sections(1);
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

PatternSection scanSection(const QString &section)
{
    PatternSection s;
    bool afterPoint = false;
    int intPlaces = 0;
    int firstZero = -1;
    QChar quote;
    QString pending; // literals since the last digit place
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                pending += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = intPlaces;
                ++intPlaces;
                s.prefix += pending;
            } else {
                ++s.fracDigits;
                if (c == QLatin1Char('0'))
                    s.minFracDigits = s.fracDigits;
                s.suffix += pending; // literals between fraction places follow the number
            }
            pending.clear();
            s.hasDigitPlaces = true;
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            s.prefix += pending;
            pending.clear();
        } else if (c == QLatin1Char(',')) {
            s.grouping = true;
        } else {
            pending += c;
        }
    }
    s.suffix += pending;
    s.minIntDigits = firstZero < 0 ? 0 : intPlaces - firstZero;
    return s;
}

// A display pattern's sections, scanned once: reports format hundreds of thousands of values with a handful
// of patterns. `empty` marks a section with no text, which stands for the first one.
struct ScannedPattern {
    QList<PatternSection> sections;
    QList<bool> empty;
};

// The reference holds until the next call on the same thread.
const ScannedPattern &scannedPattern(const QString &pattern)
{
    thread_local QHash<QString, ScannedPattern> cache;
    if (const auto found = cache.constFind(pattern); found != cache.constEnd())
        return *found;
    if (cache.size() >= 64) // patterns come from a small fixed set; this only bounds an odd caller
        cache.clear();
    ScannedPattern scanned;
    for (const QString &section : splitSections(pattern)) {
        scanned.sections.append(scanSection(section));
        scanned.empty.append(section.isEmpty());
    }
    return *cache.insert(pattern, std::move(scanned));
}

QString groupDigits(const QString &digits, QChar groupSep)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += groupSep;
        out += digits[i];
    }
    return out;
}

} // namespace

QString FixedText(double value, int P, int D, QChar decimalSep)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    P = std::clamp(P, 1, 18);
    D = std::clamp(D, 0, 18);
    DecimalDigits d = detail::ToDecimalDigits(value);
    detail::RoundDecimalDigits(d, P, D);
    if (d.isZero())
        d.negative = false;
    if (!d.isZero() && d.exponent > P)
        return scientificText(d, decimalSep, D);
    QString text = d.negative ? QStringLiteral("-") : QString();
    const std::string integer = detail::IntegerDigits(d);
    text += integer.empty() ? QStringLiteral("0") : latin(integer);
    if (D > 0)
        text += decimalSep + latin(detail::FractionDigits(d)).leftJustified(D, QLatin1Char('0'));
    return text;
}

QString GeneralFloatText(double value, QChar decimalSep)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    DecimalDigits d = detail::ToDecimalDigits(value);
    detail::RoundDecimalDigits(d, 15);
    if (d.isZero())
        return QStringLiteral("0");
    if (d.exponent > 15 || d.exponent < -3)
        return scientificText(d, decimalSep, 0);
    QString text = d.negative ? QStringLiteral("-") : QString();
    const std::string integer = detail::IntegerDigits(d);
    text += integer.empty() ? QStringLiteral("0") : latin(integer);
    const std::string fraction = detail::FractionDigits(d);
    if (!fraction.empty())
        text += decimalSep + latin(fraction);
    return text;
}

QString FormatFloatPattern(const QString &pattern, double value, QChar decimalSep, QChar groupSep)
{
    if (const auto text = nonFiniteText(value))
        return *text;
    const ScannedPattern &scanned = scannedPattern(pattern);
    auto sectionAt = [&](int index) {
        return index < scanned.sections.size() && !scanned.empty[index] ? index : 0;
    };
    int index = value < 0 ? sectionAt(1) : value == 0 ? sectionAt(2) : 0;
    PatternSection section = scanned.sections[index];
    DecimalDigits d = detail::ToDecimalDigits(std::fabs(value));
    detail::RoundDecimalDigits(d, 15, section.fracDigits);
    if (d.isZero() && value != 0) { // rounds to zero: shown as zero, without a sign
        index = sectionAt(2);
        section = scanned.sections[index];
    }
    QString text = section.prefix;
    if (section.hasDigitPlaces) {
        QString integer = latin(detail::IntegerDigits(d));
        if (integer.size() < section.minIntDigits)
            integer = integer.rightJustified(section.minIntDigits, QLatin1Char('0'));
        if (section.grouping)
            integer = groupDigits(integer, groupSep);
        text += integer;
        QString fraction = latin(detail::FractionDigits(d)).left(section.fracDigits);
        if (fraction.size() < section.minFracDigits)
            fraction = fraction.leftJustified(section.minFracDigits, QLatin1Char('0'));
        if (!fraction.isEmpty())
            text += decimalSep + fraction;
    }
    text += section.suffix;
    if (value < 0 && index == 0 && !d.isZero())
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace varnis
