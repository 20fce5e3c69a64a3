// Device search and identification of the readout program.
#include "readout/ReadoutLink.h"

#include "measure/ftdi/Uftdi.h"
#include "measure/sequence/DeviceSearch.h"
#include "measure/sequence/Identification.h"

#include <QScopeGuard>

namespace varnis::readout
{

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
    return SearchDevicePort({
        .port = *comPort,
        .channel = channel,
        .device = device,
        .autoDetect = AutoDetect,
        .modelCodes = ReadoutModelCodes,
        .manualComPort = ManualComPort,
        .stopRequested = [this] { return m_stopRequested; },
        // Found but refused by the system: the window tells the operator why.
        .openError = m_openError,
        .openErrorSummary = m_openErrorSummary,
    });
}

void ReadoutLink::readIdentification(const QByteArray &text)
{
    ReadIdentification(device, text);
    device.IsKR7702 = device.DeviceModel.contains(QLatin1String("KR7702"));
}

} // namespace varnis::readout
