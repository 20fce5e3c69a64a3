// Cooler base files: the list of bases, the sections per cooler type, and reading a cooler record.
#pragma once

#include "core/StationTypes.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace varnis
{

class IniFile;

inline constexpr QLatin1String SingleStageSection{"1stage"};
inline constexpr QLatin1String TwoStageSection{"2stage"};
// The entry the cooler list selects after each refill; corrections are off while it is selected.
inline constexpr QLatin1String DefaultCoolerId{"Default"};
// What a missing key reads as; a stored "NONE" reads the same.
inline constexpr QLatin1String NoCoolerRecord{"NONE"};
// Base file when the chosen base name is no key of ListTECBASE: at start, and when picked from the menu.
inline constexpr QLatin1String StartupDefaultBaseFile{"nvxltd.tec"};
inline constexpr QLatin1String MenuDefaultBaseFile{"nvxltd_new.tec"};
// The thermal conductivity of a record without one (400 W/(m*K)), W/(mm*K).
inline constexpr double LegacyWireConductivity = 0.4;

// "1stage" for cooler types 0 and 1, "2stage" for 2; empty for any other value, which reads nothing.
QString CoolerSectionName(int coolerType);

// Base names of the ListTECBASE section of the program INI, in file order.
QStringList BaseNames(const IniFile &programIni);
// The file name of a base, def when the name is no key of ListTECBASE.
QString BaseFileFor(const IniFile &programIni, const QString &baseName, const QString &def);

// Cooler IDs of a section in file order.
QStringList CoolerIds(const IniFile &base, const QString &section);
// Position of "Default" found without regard to case, or -1.
qsizetype IndexOfDefaultId(const QStringList &ids);
// The list without its "Default" entry (found without regard to case).
QStringList WithoutDefaultId(QStringList ids);
// The order of a sorted list box: without regard to case, by the locale's collation.
void SortCoolerIds(QStringList &ids);

enum class CoolerRecordStatus {
    Complete, // every field was read
    Missing,  // the record marks a number as missing with "*"; nothing was read
    Absent,   // no such key (or the value "NONE"); nothing was read
};

// Reads a record value into the record's fields of params, in record order. Pellet counts are truncated
// toward zero; Pellets2 is read for two-stage records only; a record without K gives K = 0.4.
// A field that does not convert throws ConversionError; the fields before it keep their new values.
CoolerRecordStatus ParseCoolerRecord(const QString &value, bool twoStage, CoolerParams &params);
// The record of a cooler ID in the section of the cooler type.
CoolerRecordStatus ReadCoolerRecord(const IniFile &base, int coolerType, const QString &coolerId,
                                    CoolerParams &params);
// Corrections are possible after a complete read of any cooler but "Default" (exact comparison).
bool CorrectionsPossibleFor(const QString &coolerId);

} // namespace varnis
