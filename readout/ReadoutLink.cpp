// Device search and identification of the readout program.
#include "readout/ReadoutLink.h"

#include "measure/ftdi/Uftdi.h"
#include "measure/sequence/DeviceLink.h"
#include "measure/sequence/Identification.h"

#include <QScopeGuard>

namespace varnis::readout
{

namespace
{
constexpr int NoPort = 65535; // the COM number that names no port
}

ReadoutLink::ReadoutLink(Dialogs &dialogs, QObject *parent)
    : QObject(parent), comPort(new ComPort(this)), framers(createReadoutFramers(*comPort)), channel(*comPort)
{
    comPort->setAutoOpen(true);
    comPort->setPortPrompt(&dialogs);
}

ReadoutLink::~ReadoutLink()
{
    try {
        comPort->close();
    } catch (...) {
        // Nothing is left to do with a port that fails even to close.
    }
}

int ReadoutLink::SearchDevice()
{
    m_searching = true;
    const auto searchEnd = qScopeGuard([this] { m_searching = false; });

    comPort->close();
    if (AutoDetect) {
        const int found = FindDeviceComPort(ReadoutModelCodes);
        comPort->setComNumber(found == -1 ? NoPort : found);
    } else {
        comPort->setComNumber(ManualComPort);
    }

    try {
        device.DeviceSerial = FindSerialByComPort(comPort->comNumber());
        comPort->open();
    } catch (...) {
        comPort->close();
        return -1;
    }

    if (!channel.SendCommand("st")) {
        comPort->close();
        return -1;
    }
    DeviceLink::IdentifyPause(*comPort);
    channel.SendCommand("id"); // the reply arrives later through DataID
    return comPort->comNumber();
}

void ReadoutLink::readIdentification(const QByteArray &text)
{
    ReadIdentification(device, text);
    device.IsKR7702 = device.DeviceModel.contains(QLatin1String("KR7702"));
}

} // namespace varnis::readout
