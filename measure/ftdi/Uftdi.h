// Walks over the FTDI device list: the instrument's COM port, and the serial number behind a COM port.
// Each walk builds, reads and frees its own copy of the list; nothing is kept between calls.
#pragma once

#include <QString>
#include <QStringList>

namespace varnis
{

// Model codes the main program looks for, in this order.
inline const QStringList MainModelCodes = {QStringLiteral("KR7702"), QStringLiteral("KR7750"),
                                           QStringLiteral("KR7755")};
// Model codes the readout program looks for ("KR7755" is not among them).
inline const QStringList ReadoutModelCodes = {QStringLiteral("KR7702"), QStringLiteral("KR7750")};

// COM port of the first device whose description contains one of the model codes (case-sensitive).
// -1 when the list is empty or cannot be read; when nothing matches, the COM port of the last device.
int FindDeviceComPort(const QStringList &modelCodes);
// The main program's walk, over MainModelCodes.
int FindDeviceComPort();

// Serial number of the FTDI device on COM `port`, or "" when there is none.
QString FindSerialByComPort(int port);

} // namespace varnis
