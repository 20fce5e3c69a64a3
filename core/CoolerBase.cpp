// Cooler base reading: fields are taken from the front of the record, one blank after each.
#include "core/CoolerBase.h"

#include "core/BlankFields.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Settings.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace varnis
{

namespace
{

// Takes the text up to the first blank off the front of the record; with no blank left the field is
// empty (and fails to convert) and the rest stays as it is.
class RecordFields
{
public:
    explicit RecordFields(QString value) : m_fields(std::move(value)) {}

    // With no blank left the field is empty and goes to ParseReal as an empty string.
    double next() { return ParseReal(m_fields.take()); }

    std::int32_t nextCount()
    {
        // Truncates toward zero, so 12.9 gives 12 and -3.7 gives -3; a value outside the int32
        // range throws instead of being cast.
        const double value = std::trunc(next());
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            throw ConversionError(QStringLiteral("%1 is not a valid pellet count").arg(value).toStdString());
        return static_cast<std::int32_t>(value);
    }

    bool restHasBlank() const { return m_fields.restHasBlank(); }
    // Parses the whole remainder, not just the text up to a blank.
    double rest() const { return ParseReal(m_fields.rest()); }

private:
    detail::BlankFields m_fields;
};

} // namespace

QString CoolerSectionName(int coolerType)
{
    switch (coolerType) {
    case 0:
    case 1:
        return SingleStageSection;
    case 2:
        return TwoStageSection;
    default:
        return QString();
    }
}

QStringList BaseNames(const IniFile &programIni)
{
    return programIni.readSection(ProgramIni::ListTECBASE);
}

QString BaseFileFor(const IniFile &programIni, const QString &baseName, const QString &def)
{
    return programIni.readString(ProgramIni::ListTECBASE, baseName, def);
}

QStringList CoolerIds(const IniFile &base, const QString &section)
{
    return base.readSection(section);
}

qsizetype IndexOfDefaultId(const QStringList &ids)
{
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Case is ignored and the first match wins, so "DEFAULT" counts as well.
        if (ids[i].compare(DefaultCoolerId, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QStringList WithoutDefaultId(QStringList ids)
{
    const qsizetype index = IndexOfDefaultId(ids);
    // Only the first matching entry is removed.
    if (index >= 0)
        ids.removeAt(index);
    return ids;
}

void SortCoolerIds(QStringList &ids)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps the file order of IDs the collator finds equal, such as "ab" and "AB".
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

CoolerRecordStatus ParseCoolerRecord(const QString &value, bool twoStage, CoolerParams &p)
{
    // An exact "NONE" is checked before the "*" test, and either early return leaves p untouched.
    if (value == NoCoolerRecord)
        return CoolerRecordStatus::Absent;
    if (value.contains(QLatin1Char('*')))
        return CoolerRecordStatus::Missing;
    RecordFields fields(value);
    p.A = fields.next();
    p.B = fields.next();
    p.A1 = fields.next();
    p.B1 = fields.next();
    p.H = fields.next();
    p.Pellets1 = fields.nextCount();
    if (twoStage)
        p.Pellets2 = fields.nextCount();
    p.E = fields.next();
    p.F = fields.next();
    p.D = fields.next();
    p.Rho = fields.next();
    p.L = fields.next();
    // After L, two remaining fields give Diam and K, so "0.2 0.35" gives Diam 0.2 and K 0.35. One
    // remaining field is Diam, and K takes the legacy 0.4.
    if (fields.restHasBlank()) {
        p.Diam = fields.next();
        p.K = fields.rest();
    } else {
        p.Diam = fields.rest();
        p.K = LegacyWireConductivity;
    }
    return CoolerRecordStatus::Complete;
}

CoolerRecordStatus ReadCoolerRecord(const IniFile &base, int coolerType, const QString &coolerId,
                                    CoolerParams &params)
{
    const QString section = CoolerSectionName(coolerType);
    // An unknown cooler type reads nothing from the base.
    if (section.isEmpty())
        return CoolerRecordStatus::Absent;
    const QString value = base.readString(section, coolerId, NoCoolerRecord);
    // Only type 2 reads a second pellet count.
    return ParseCoolerRecord(value, coolerType == 2, params);
}

bool CorrectionsPossibleFor(const QString &coolerId)
{
    // The comparison is exact and case-sensitive, unlike IndexOfDefaultId, so "default" still
    // allows corrections.
    return coolerId != DefaultCoolerId;
}

} // namespace varnis
