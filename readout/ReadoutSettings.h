// VarnisRM.INI: the reference temperature and the port settings, read once at start and written at close.
#pragma once

namespace varnis
{
class IniFile;
}

namespace varnis::readout
{

struct ReadoutSettings {
    int TrefValue = 200;         // reference temperature in tenths of degC
    int ComPortScanMax = 8;      // carried through only
    bool AutoDetect = true;      // true: the port from the FTDI lookup; false: ManualComPort
    int ManualComPort = 0;       // 0: the operator chooses the port when it opens
    int BaudRateComPort = 57600; // carried through only (the port keeps 57600)
};

// Reads section General in the order TrefValue, ComPortScanMax, AutoDetect, ManualComPort, BaudRateComPort;
// a missing key or one that is not a number gives its default.
ReadoutSettings LoadReadoutSettings(const IniFile &ini);
// Writes the five keys in the same order; throws IniFileError when the file cannot be written.
void SaveReadoutSettings(IniFile &ini, const ReadoutSettings &settings);

// TrefValue for a reference temperature of one decimal: its tenths, cut and not rounded. The value as
// shown is meant, so a tenth that binary floating point holds a hair below (20.3 * 10 = 202.99...)
// still counts.
int TrefValueFor(double refT);

} // namespace varnis::readout
