// The framers of both programs with their start and end strings, time-outs and re-arming.
#pragma once

#include "measure/link/ComPort.h"

namespace varnis
{

// Framer time-outs in ticks of 55 ms.
constexpr int kSampleTimeoutTicks = 700; // samples: about 38.5 s
constexpr int kReplyTimeoutTicks = 2184; // every other reply: about 120 s

// Main program, in matching order: DataID, DataTR, DataUUA, DataKM.
struct MainFramers {
    DataPacket *DataID;  // " kr" .. CR: identification
    DataPacket *DataTR;  // "[ " .. " ]": ambient temperature and resistance
    DataPacket *DataUUA; // "{ " .. " }": one sample
    DataPacket *DataKM;  // " " .. CR: connector state; armed only around a connector query
};
MainFramers createMainFramers(ComPort &port);

// Resistance readout program, in matching order: DataID, DataTR.
struct ReadoutFramers {
    DataPacket *DataID; // "kr" .. CR
    DataPacket *DataTR; // "[ " .. " ]"
};
ReadoutFramers createReadoutFramers(ComPort &port);

} // namespace varnis
