// The device search that both programs run.
#include "measure/sequence/DeviceSearch.h"

#include "core/Errors.h"
#include "core/StationTypes.h"
#include "measure/ftdi/Uftdi.h"
#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"

namespace varnis
{

int SearchDevicePort(const DeviceSearch &search)
{
    ComPort &port = search.port;
    if (search.autoDetect) {
        const int found = FindDeviceComPort(search.modelCodes);
        port.setComNumber(found == -1 ? NoPort : found);
        if (search.cmdLinePort > 0)
            port.setComNumber(search.cmdLinePort);
    } else {
        port.setComNumber(search.manualComPort);
    }

    const auto notFound = [&port] {
        port.close();
        return -1;
    };
    try {
        search.device.DeviceSerial = FindSerialByComPort(port.comNumber());
        if (search.portPrompt)
            port.setPortPrompt(search.portPrompt);
        port.open();
    } catch (const PortOpenError &e) {
        // Found but refused by the system: the caller tells the operator why.
        search.openError = QString::fromLocal8Bit(e.what());
        search.openErrorSummary = QString::fromLocal8Bit(e.summary().c_str());
        return notFound();
    } catch (...) {
        return notFound();
    }
    if (search.opened)
        search.opened();

    // A stopped search sends nothing more: a port that opens itself again would do so for "id".
    if (!search.channel.SendCommand("st") || search.stopRequested())
        return notFound();
    if (search.answered)
        search.answered();
    if (!IdentifyPause(port, search.stopRequested))
        return notFound();
    search.channel.SendCommand("id"); // the reply arrives later through DataID
    return port.comNumber();
}

} // namespace varnis
