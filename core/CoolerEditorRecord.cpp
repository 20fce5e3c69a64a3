// Record text of the base editor: the edits' texts written as they stand, and loaded back into them.
#include "core/CoolerEditorRecord.h"

#include "core/BlankFields.h"
#include "core/CoolerBase.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"

#include <QStringList>
#include <cmath>

namespace varnis
{

namespace
{

double parseWith(const QString &text, QChar decimalSep)
{
    if (const auto value = TryParseReal(text, decimalSep))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
}

// A field in its edit's units: beyond the double range it could only be written back as "INF", which no
// reader takes, so it does not load.
double inEditUnits(double value, const QString &text)
{
    if (!std::isfinite(value))
        throw ConversionError(QStringLiteral("'%1' is out of range").arg(text).toStdString());
    return value;
}

} // namespace

double WireSectionFromDiameter(double d)
{
    return d * d * 0.7853981633974483;
}

double WireDiameterFromSection(double a)
{
    // sqrt(4a/pi) taken as 2 * sqrt(a/pi): the same bits, and no overflow for the largest sections.
    return 2.0 * std::sqrt(a / 3.141592653589793);
}

QString EditorSectionName(bool twoStage)
{
    return twoStage ? QString(TwoStageSection) : QString(SingleStageSection);
}

QString FormatCoolerRecord(const EditorRecordTexts &t, bool twoStage, QChar sep)
{
    QStringList fields{t.A, t.B, t.A1, t.B1, t.H};
    if (twoStage)
        fields << t.TEC << t.TEH;
    else
        fields << t.C;
    fields << t.E << t.F << t.D << GeneralFloatText(t.TR * 1e-5, sep) << t.L
           << FormatFloatPattern(QStringLiteral("0.00"), WireDiameterFromSection(t.T), sep)
           << GeneralFloatText(t.TC * 1e-3, sep);
    return fields.join(QLatin1Char(' '));
}

QString EmptyEditorRecord(bool twoStage)
{
    QStringList zeros;
    for (int i = 0; i < (twoStage ? 14 : 13); ++i)
        zeros << QStringLiteral("0");
    return zeros.join(QLatin1Char(' '));
}

void ParseEditorRecord(const QString &value, bool twoStage, QChar sep, EditorRecordTexts &out)
{
    QString record = value;
    record.replace(QLatin1Char('.'), sep)
        .replace(QLatin1Char(','), sep)
        .replace(QLatin1Char('*'), QLatin1Char('0'));
    // Fewer fields than the form without K would shift every later field against its edit.
    const int legacyFields = twoStage ? 13 : 12;
    if (record.count(QLatin1Char(' ')) < legacyFields - 1)
        throw ConversionError(QStringLiteral("'%1' is not a valid cooler record").arg(value).toStdString());
    detail::BlankFields fields(record);
    out.A = fields.take();
    out.B = fields.take();
    out.A1 = fields.take();
    out.B1 = fields.take();
    out.H = fields.take();
    if (twoStage) {
        out.TEC = fields.take();
        out.TEH = fields.take();
    } else {
        out.C = fields.take();
    }
    out.E = fields.take();
    out.F = fields.take();
    out.D = fields.take();
    const QString rho = fields.take();
    out.TR = inEditUnits(parseWith(rho, sep) * 1e5, rho);
    out.L = fields.take();
    if (fields.restHasBlank()) {
        const QString diameter = fields.take();
        out.T = inEditUnits(WireSectionFromDiameter(parseWith(diameter, sep)), diameter);
        out.TC = inEditUnits(parseWith(fields.rest(), sep) * 1e3, fields.rest());
    } else {
        out.T = inEditUnits(WireSectionFromDiameter(parseWith(fields.rest(), sep)), fields.rest());
        out.TC = 400;
    }
}

bool IsStorableCoolerId(const IniFile &base, const QString &id)
{
    return base.isStorableKeyName(id);
}

void WriteCoolerRecord(IniFile &base, bool twoStage, const QString &id, const EditorRecordTexts &texts,
                       QChar decimalSep)
{
    base.writeString(EditorSectionName(twoStage), id, FormatCoolerRecord(texts, twoStage, decimalSep));
}

} // namespace varnis
