// The main program's settings file: its sections, keys and defaults, and loading and saving the settings.
#pragma once

#include "core/StationTypes.h"

#include <QLatin1String>
#include <QString>
#include <array>

namespace varnis
{

class IniFile;

// Sections, keys and defaults of the main program's INI file.
namespace ProgramIni
{
inline constexpr QLatin1String General{"General"};
inline constexpr QLatin1String Parameters{"Parameters"};
inline constexpr QLatin1String ListTECBASE{"ListTECBASE"}; // base name = file name under base/

// [General]
inline constexpr QLatin1String DefBase{"DefBase"};
inline constexpr QLatin1String CoolerType{"CoolerType"};
inline constexpr QLatin1String Mode{"Mode"};
inline constexpr QLatin1String CorrMode{"CorrMode"};
inline constexpr QLatin1String CoeffMode{"CoeffMode"};
inline constexpr QLatin1String AutoDetect{"AutoDetect"};           // read only
inline constexpr QLatin1String ManualComPort{"ManualComPort"};     // read only
inline constexpr QLatin1String ComPortScanMax{"ComPortScanMax"};   // carried, not used
inline constexpr QLatin1String BaudRateComPort{"BaudRateComPort"}; // carried, not used
inline constexpr QLatin1String AutoSave{"AutoSave"};               // the history window's option
// [Parameters]
inline constexpr QLatin1String ShowR{"ShowR"};
inline constexpr QLatin1String Icur{"Icur"};
inline constexpr QLatin1String Tmeas{"Tmeas"};
inline constexpr QLatin1String T{"T"};       // Tstep
inline constexpr QLatin1String osbT{"osbT"}; // read only
inline constexpr QLatin1String RefT{"RefT"}; // hundredths of a degree
inline constexpr QLatin1String CheckPolarity{"CheckPolarity"};
inline constexpr QLatin1String CheckPolarityTime{"CheckPolarityTime"};

inline constexpr QLatin1String DefaultDefBase{"NVX_BASE"};
inline constexpr QLatin1String DefaultBaseFile{"nvxltd.tec"};
inline constexpr int DefaultCoolerType = 0;
inline constexpr int DefaultMode = 0;
inline constexpr int DefaultCorrMode = 0;
inline constexpr QLatin1String DefaultCoeffMode{"111"};
inline constexpr bool DefaultAutoDetect = true;
inline constexpr int DefaultManualComPort = 0;
inline constexpr int DefaultComPortScanMax = 8;
inline constexpr int DefaultBaudRateComPort = 57600;
inline constexpr bool DefaultAutoSave = false;
inline constexpr bool DefaultShowR = true;
inline constexpr int DefaultIcur = 40;
inline constexpr int DefaultTmeas = 40000;
inline constexpr int DefaultTstep = 20;
inline constexpr int DefaultOsbT = 0;
inline constexpr int DefaultRefT = 2700;
inline constexpr bool DefaultCheckPolarity = false;
inline constexpr int DefaultCheckPolarityTime = 8;
} // namespace ProgramIni

// Reads every setting in the order of the start-up. CoolerType, Mode and CorrMode outside 0..2 read as
// 0; Icur, Tmeas, Tstep and RefT are brought into the ranges their controls allow (Tstep to a multiple
// of 20). A CoeffMode shorter than three characters or with a non-digit among them throws
// ConversionError after DefBase, BaseFile, CoolerType, Mode, CorrMode, AutoDetect, ManualComPort and
// showR are set; the later settings then keep the values they had.
void LoadSettings(const IniFile &ini, MeasurementSettings &settings, bool &showR);

// Writes the settings that are kept between runs, in the order of the keys, as one replacement of the
// file: either every key is written or, when the file cannot be written (IniFileError naming the file or
// its folder), none is. Other keys of the file stay untouched.
void SaveSettings(IniFile &ini, const MeasurementSettings &settings, bool showR);

// The three CoeffMode flags from the first three characters, each a decimal digit; throws ConversionError.
std::array<int, 3> ParseCoeffMode(const QString &text);
// The flags as decimal integers joined without separators, flag 1 first ("101").
QString CoeffModeText(const std::array<int, 3> &flags);

// RefT as stored: the integer part of RefT x 100 (a product just below a whole number through binary
// rounding, such as 0.57 x 100, counts as that whole number), bounded to the int range; a RefT that is
// not a number stores the default 2700.
int StoredRefT(double refT);

} // namespace varnis
