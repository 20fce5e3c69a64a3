// The five keys of section General.
#include "readout/ReadoutSettings.h"

#include "core/IniFile.h"

#include <cmath>

namespace varnis::readout
{

namespace
{
// Load and save both use this one section name.
const QString General = QStringLiteral("General");
}

ReadoutSettings LoadReadoutSettings(const IniFile &ini)
{
    ReadoutSettings s;
    // Each read falls back to the field's own initializer, so an empty file gives 200, 8, true, 0
    // and 57600.
    s.TrefValue = ini.readInteger(General, QStringLiteral("TrefValue"), s.TrefValue);
    s.ComPortScanMax = ini.readInteger(General, QStringLiteral("ComPortScanMax"), s.ComPortScanMax);
    s.AutoDetect = ini.readBool(General, QStringLiteral("AutoDetect"), s.AutoDetect);
    s.ManualComPort = ini.readInteger(General, QStringLiteral("ManualComPort"), s.ManualComPort);
    s.BaudRateComPort = ini.readInteger(General, QStringLiteral("BaudRateComPort"), s.BaudRateComPort);
    return s;
}

void SaveReadoutSettings(IniFile &ini, const ReadoutSettings &s)
{
    // One replacement of the file for the five keys: a kill in between cannot leave old and new mixed.
    IniFile::Batch batch(ini);
    batch.writeInteger(General, QStringLiteral("TrefValue"), s.TrefValue);
    batch.writeInteger(General, QStringLiteral("ComPortScanMax"), s.ComPortScanMax);
    batch.writeBool(General, QStringLiteral("AutoDetect"), s.AutoDetect);
    batch.writeInteger(General, QStringLiteral("ManualComPort"), s.ManualComPort);
    batch.writeInteger(General, QStringLiteral("BaudRateComPort"), s.BaudRateComPort);
    batch.commit();
}

int TrefValueFor(double refT)
{
    const double tenths = refT * 10.0;
    // The nudge of 1e-6 away from zero undoes a hair of binary error before the cut: 20.3 gives
    // 202.99999... + 0.000001, so 203, where a bare trunc would give 202; -1.5 gives -15, and
    // 20.35 gives 203.
    return int(std::trunc(tenths + (tenths < 0 ? -1e-6 : 1e-6)));
}

} // namespace varnis::readout
