// Plain state shared by the measurement, the main window and the history: settings, device, cooler, results.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace varnis
{

// Settings of a measurement; all but ManualFactor are kept in the program INI.
struct MeasurementSettings {
    int Icur = 40;      // measuring current, mA
    int Tmeas = 40000;  // measuring time, ms
    int Tstep = 20;     // time step, ms (INI key "T")
    double RefT = 27.0; // reference temperature, degC
    int CoolerType = 0; // 0 single stage, 1 single stage with heat sink, 2 two stage
    int Mode = 0;
    int CorrMode = 0;                      // 0 default, 1 manual, 2 none
    std::array<int, 3> CoeffMode{1, 1, 1}; // inter-pellet input, Joule heating, leading wires
    double ManualFactor = 1.0;             // 1..3, not stored
    int osbT = 0;
    bool AutoDetect = true;
    int ManualComPort = 0;
    bool CheckPolarity = false;
    int CheckPolarityTime = 8; // heater-on period, s
    QString DefBase;
    QString BaseFile;
};

// What is known of the connected instrument.
struct DeviceState {
    QString DeviceModel = QStringLiteral("DEVICE ");
    QString IdReplyText;
    int FirmwareNumber = 0;
    bool OldFirmware = true;
    bool IsKR7702 = false;
    bool InternalConnector = false;
    QString DeviceSerial;
    int FoundPort = -1;
    int CmdLinePort = -1;
    QString DeviceIdText; // caption of Status_ID_Label
};

// The selected cooler's numbers, in record order; lengths in mm.
struct CoolerParams {
    double A = 0, B = 0;   // cold side
    double A1 = 0, B1 = 0; // hot side
    double H = 0;          // ceramics thickness
    std::int32_t Pellets1 = 0, Pellets2 = 0;
    double E = 0, F = 0;                   // pellet cross-section
    double D = 0;                          // pellet height
    double Rho = 0;                        // lead wire resistivity, Ohm*mm
    double K = 0;                          // lead wire thermal conductivity, W/(mm*K)
    double L = 0;                          // lead wire length
    double Diam = 0;                       // lead wire diameter
    double SA = 0, SB = 0, SL = 0, KS = 0; // heat sink
};

// Results of the last measurement.
struct MeasurementResults {
    double Ta = 0; // degC
    double R = 0;  // Ohm, -1 after a failed reading
    double Im = 0; // mA
    double AmpPlus = 0, AmpMinus = 0;
    double DUPlus = 0, DUMinus = 0;
    double TauPlus = 0, TauMinus = 0;
    double ZPlus = 0, ZMinus = 0;
    double DTPlus = 0, DTMinus = 0;
    double Tau = 0;
    double Z = 0;     // 1000/K
    double DTmax = 0; // K
    double CorrFactor = 1;
    bool PolarityOK = false;
};

} // namespace varnis
