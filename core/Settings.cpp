// LoadSettings and SaveSettings over the main program's INI file.
#include "core/Settings.h"

#include "core/CoolerBase.h"
#include "core/Errors.h"
#include "core/IniFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnis
{

namespace
{

// The three option groups have the values 0, 1 and 2; anything else falls back to the first.
int optionIndex(int value)
{
    return value >= 0 && value <= 2 ? value : 0;
}

// The time-step control offers 20, 40, 60, 80 and 100 ms only.
int validTimeStep(int value)
{
    const int clamped = std::clamp(value, 20, 100);
    return (clamped + 10) / 20 * 20;
}

} // namespace

std::array<int, 3> ParseCoeffMode(const QString &text)
{
    if (text.size() < 3)
        throw ConversionError("'' is not a valid integer value"); // the missing character
    std::array<int, 3> flags{};
    for (int i = 0; i < 3; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(c).toStdString());
        flags[i] = c.unicode() - u'0';
    }
    return flags;
}

QString CoeffModeText(const std::array<int, 3> &flags)
{
    return QString::number(flags[0]) + QString::number(flags[1]) + QString::number(flags[2]);
}

int StoredRefT(double refT)
{
    if (std::isnan(refT)) // no integer part to store; the file's default is what a missing key gives
        return ProgramIni::DefaultRefT;
    const double hundredths = refT * 100.0;
    const double nearest = std::round(hundredths);
    // A product within binary noise of a whole number is that number; otherwise truncate.
    const double stored = std::fabs(hundredths - nearest) < 1e-6 ? nearest : std::trunc(hundredths);
    return static_cast<int>(
        std::clamp(stored, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

void LoadSettings(const IniFile &ini, MeasurementSettings &s, bool &showR)
{
    using namespace ProgramIni;
    s.DefBase = ini.readString(General, DefBase, DefaultDefBase);
    s.BaseFile = BaseFileFor(ini, s.DefBase, DefaultBaseFile);
    s.CoolerType = optionIndex(ini.readInteger(General, CoolerType, DefaultCoolerType));
    s.Mode = optionIndex(ini.readInteger(General, Mode, DefaultMode));
    s.CorrMode = optionIndex(ini.readInteger(General, CorrMode, DefaultCorrMode));
    const QString coeffText = ini.readString(General, CoeffMode, DefaultCoeffMode);
    s.AutoDetect = ini.readBool(General, AutoDetect, DefaultAutoDetect);
    s.ManualComPort = ini.readInteger(General, ManualComPort, DefaultManualComPort);
    showR = ini.readBool(Parameters, ShowR, DefaultShowR);
    // A CoeffMode that is not three digits reads as its default, as a malformed number does: ending the
    // reading here would leave the keys after it unread, and the close would then write values over them
    // that the window never showed.
    try {
        s.CoeffMode = ParseCoeffMode(coeffText);
    } catch (const ConversionError &) {
        s.CoeffMode = ParseCoeffMode(DefaultCoeffMode);
    }
    s.Icur = std::clamp(ini.readInteger(Parameters, Icur, DefaultIcur), 1, 80);
    s.Tmeas = std::clamp(ini.readInteger(Parameters, Tmeas, DefaultTmeas), 0, 100000);
    s.Tstep = validTimeStep(ini.readInteger(Parameters, T, DefaultTstep));
    s.osbT = ini.readInteger(Parameters, osbT, DefaultOsbT);
    s.RefT = std::clamp(ini.readInteger(Parameters, RefT, DefaultRefT) / 100.0, 0.0, 100.0);
    s.CheckPolarity = ini.readBool(Parameters, CheckPolarity, DefaultCheckPolarity);
    s.CheckPolarityTime = ini.readInteger(Parameters, CheckPolarityTime, DefaultCheckPolarityTime);
}

void SaveSettings(IniFile &ini, const MeasurementSettings &s, bool showR)
{
    using namespace ProgramIni;
    // One replacement of the file for all keys: a crash mid-save leaves the old settings or the new ones.
    IniFile::Batch batch(ini);
    batch.writeString(General, DefBase, s.DefBase);
    batch.writeInteger(General, CoolerType, s.CoolerType);
    batch.writeInteger(General, Mode, s.Mode);
    batch.writeInteger(General, CorrMode, s.CorrMode);
    batch.writeString(General, CoeffMode, CoeffModeText(s.CoeffMode));
    batch.writeInteger(Parameters, Icur, s.Icur);
    batch.writeInteger(Parameters, Tmeas, s.Tmeas);
    batch.writeInteger(Parameters, T, s.Tstep);
    batch.writeInteger(Parameters, RefT, StoredRefT(s.RefT));
    batch.writeBool(Parameters, ShowR, showR);
    batch.writeBool(Parameters, CheckPolarity, s.CheckPolarity);
    batch.writeInteger(Parameters, CheckPolarityTime, s.CheckPolarityTime);
    batch.commit();
}

} // namespace varnis
