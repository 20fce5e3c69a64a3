// Device search and identification of the readout program.
#include "readout/ReadoutLink.h"

#include "measure/ftdi/Uftdi.h"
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

void ReadoutLink::stopSearch()
{
    if (m_searching)
        m_stopRequested = true;
}

int ReadoutLink::SearchDevice()
{
    m_searching = true;
    m_stopRequested = false;
    const auto searchEnd = qScopeGuard([this] { m_searching = false; });
    m_openError.clear();
    m_openErrorSummary.clear();

    comPort->close();
    if (AutoDetect) {
        const int found = FindDeviceComPort(ReadoutModelCodes);
        comPort->setComNumber(found == -1 ? NoPort : found);
    } else {
        comPort->setComNumber(ManualComPort);
    }

    const auto notFound = [this] {
        comPort->close();
        return -1;
    };
    try {
        device.DeviceSerial = FindSerialByComPort(comPort->comNumber());
        comPort->open();
    } catch (const PortOpenError &e) {
        // Found but refused by the system: the window tells the operator why.
        m_openError = QString::fromLocal8Bit(e.what());
        m_openErrorSummary = QString::fromLocal8Bit(e.summary().c_str());
        return notFound();
    } catch (...) {
        return notFound();
    }

    // A stopped search sends nothing more: the port would open itself again for "id".
    if (!channel.SendCommand("st") || m_stopRequested)
        return notFound();
    if (!IdentifyPause(*comPort, [this] { return m_stopRequested; }))
        return notFound();
    channel.SendCommand("id"); // the reply arrives later through DataID
    return comPort->comNumber();
}

void ReadoutLink::readIdentification(const QByteArray &text)
{
    ReadIdentification(device, text);
    device.IsKR7702 = device.DeviceModel.contains(QLatin1String("KR7702"));
}

} // namespace varnis::readout
