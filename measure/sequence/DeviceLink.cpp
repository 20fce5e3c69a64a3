// Device search, identification, connector polling and the disconnected state of the measuring station.
#include "measure/sequence/DeviceLink.h"

#include "core/Errors.h"
#include "measure/ftdi/Uftdi.h"
#include "measure/sequence/DeviceSearch.h"
#include "measure/sequence/Identification.h"
#include "measure/sequence/Station.h"

#include "measure/link/CommandChannel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QScopeGuard>
#include <optional>

namespace varnis
{

namespace
{

void startIfStopped(QTimer *timer)
{
    // A timer that is already enabled keeps its phase, as enabling it again does nothing.
    if (!timer->isActive())
        timer->start();
}

} // namespace

DeviceLink::DeviceLink(Station &station) : m_station(station) {}

void DeviceLink::stopSearch()
{
    if (busy())
        m_stopRequested = true;
}

int DeviceLink::SearchDevice()
{
    if (!m_reconnecting)
        m_stopRequested = false;
    m_searching = true;
    const auto searchEnd = qScopeGuard([this] { m_searching = false; });
    m_openError.clear();
    m_openErrorSummary.clear();

    ComPort &port = *m_station.comPort;
    const MeasurementSettings &settings = m_station.settings;
    DeviceState &device = m_station.device;

    port.close();
    // A connector query still pending or armed belongs to the old connection, and an enabled DataKM would
    // take the identification reply, which begins with a blank.
    m_station.framers.DataKM->setEnabled(false);
    m_station.KM->stop();

    const int found = SearchDevicePort({
        .port = port,
        .channel = m_station.channel,
        .device = device,
        .autoDetect = settings.AutoDetect,
        .modelCodes = MainModelCodes,
        .manualComPort = settings.ManualComPort,
        .cmdLinePort = device.CmdLinePort,
        .portPrompt = &m_station.view.dialogs(),
        .stopRequested = [this] { return m_stopRequested; },
        .opened = [this] { ++m_openGeneration; },
        .answered =
            [this] {
                if (m_statusShowsOpenError) {
                    m_station.view.setStatusText(QString());
                    m_statusShowsOpenError = false;
                }
                m_station.linkState = LinkState::Connected;
            },
        // Found but refused by the system: the operator is told why (ReportOpenError).
        .openError = m_openError,
        .openErrorSummary = m_openErrorSummary,
    });
    if (found == -1)
        m_station.linkState = LinkState::NotFound;
    return found;
}

void DeviceLink::ReportOpenError()
{
    MeasurementView &view = m_station.view;
    // The splash's words stay once it is gone, where the operator reads why Measure is off.
    view.setStatusText(m_openError.isEmpty() ? QStringLiteral("DEVICE NOT FOUND") : m_openErrorSummary);
    m_statusShowsOpenError = true;
    if (!m_openError.isEmpty())
        view.dialogs().messageBox(m_openError, QCoreApplication::applicationName(), MsgButtons::Ok,
                                  MsgIcon::Stop);
}

void DeviceLink::DataIDStringPacket(const QByteArray &text)
{
    DeviceState &device = m_station.device;
    MeasurementView &view = m_station.view;

    ReadIdentification(device, text);
    view.setDeviceIdText(device.DeviceIdText);
    view.setConnectorPaneText(device.OldFirmware ? QStringLiteral(".") : QString());
    applyModelConsequences();
}

void DeviceLink::applyModelConsequences()
{
    DeviceState &device = m_station.device;
    MeasurementView &view = m_station.view;

    device.IsKR7702 = device.DeviceModel.contains(QLatin1String("KR7702"));
    view.setHeaterMenuEnabled(!device.IsKR7702);
    if (device.IsKR7702) {
        // No heater and no connector: no polarity check, and no polling either, also when a search
        // behind the previous model's name had switched it on.
        view.setCheckPolarityChecked(false);
        m_station.settings.CheckPolarity = false;
        m_station.Timer1->stop();
        m_station.KM->stop();
        m_station.framers.DataKM->setEnabled(false);
    } else {
        startIfStopped(m_station.Timer1);
    }
}

void DeviceLink::Timer1Timer()
{
    startIfStopped(m_station.KM);
}

void DeviceLink::KMTimer()
{
    m_station.KM->stop();
    if (!m_station.comPort->isOpen())
        return;
    // A query falling due inside another command's handshake is skipped, not queued: Timer1 arms the next
    // one in 1.5 s. So is one inside a search's pause: DataKM would take the identification reply. DataKM
    // is armed only for a "km" that really went out.
    if (m_station.channel.busy() || m_searching)
        return;
    DataPacket *dataKM = m_station.framers.DataKM;
    dataKM->setEnabled(true);
    if (!m_station.channel.SendCommand("km"))
        dataKM->setEnabled(false);
}

void DeviceLink::DataKMStringPacket(const QByteArray &text)
{
    DeviceState &device = m_station.device;
    MeasurementView &view = m_station.view;

    const int connector = ReadInstrumentInteger(QString::fromLatin1(text)).value_or(1);
    device.InternalConnector = connector == 1;
    m_station.framers.DataKM->setEnabled(false);
    m_station.KM->stop();
    view.setHeaterMenuEnabled(device.InternalConnector);
    view.setPolarityLampVisible(m_station.settings.CheckPolarity && device.InternalConnector);
    view.setConnectorPaneText(QLatin1String(device.InternalConnector ? "Internal" : "External") +
                              QLatin1String(" TEC connector"));
}

void DeviceLink::AppEventsException(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qWarning("Disconnected after an error: %s", e.what());
    } catch (...) {
        qWarning("Disconnected after an unknown error");
    }

    m_station.Timer1->stop();
    m_station.linkState = LinkState::Disconnected;

    closePortDeferred();
    m_station.device.FoundPort = -1;

    MeasurementView &view = m_station.view;
    view.setMButtonEnabled(false);
    view.setSpinEditsEnabled(false);

    m_station.device.DeviceIdText.clear();
    view.setDeviceIdText(QString());

    m_station.KM->stop();
    m_station.framers.DataKM->setEnabled(false);
}

void DeviceLink::closePortDeferred()
{
    ComPort *port = m_station.comPort;
    const auto closeQuietly = [port] {
        try {
            port->close();
        } catch (...) {
            // Nothing is left to do with a port that fails even to close.
        }
        port->setComNumber(NoPort);
    };
    if (!port->inPacketHandler()) {
        closeQuietly();
        return;
    }
    // Reception stays blocked until the running framer handler returns, so the close goes to the event
    // queue. A search that reopened the port in the meantime keeps its connection.
    const unsigned generation = m_openGeneration;
    QMetaObject::invokeMethod(
        &m_station,
        [this, generation, closeQuietly] {
            if (generation == m_openGeneration)
                closeQuietly();
        },
        Qt::QueuedConnection);
}

void DeviceLink::Reconnect1Click()
{
    MeasurementView &view = m_station.view;
    DeviceState &device = m_station.device;

    if (!view.mButtonEnabled() && device.FoundPort != -1)
        return;
    // The search's pause and the splash after it serve the menus: a second Reconnect would close the port
    // under this one, or run inside its wait.
    if (busy())
        return;

    m_reconnecting = true;
    m_stopRequested = false;
    const auto reconnectEnd = qScopeGuard([this] { m_reconnecting = false; });
    view.showSplash(QStringLiteral("SEARCH DEVICE"));
    // Nor may Measure start in the middle of the search or the splash; the outcome sets the button again.
    view.setMButtonEnabled(false);
    try {
        device.FoundPort = SearchDevice();
    } catch (...) {
        // The splash must not stay on top of everything after a failed probe.
        view.destroySplash();
        throw;
    }

    const bool found = device.FoundPort != -1;
    if (!found) {
        view.setSplashText(QStringLiteral("DEVICE NOT FOUND"));
        view.setSpinEditsEnabled(false);
    } else {
        // The model of the previous identification: this search's reply is handled during the wait below.
        view.setSplashText(device.DeviceModel + QLatin1String(" FOUND"));
        applyModelConsequences();
        view.setSpinEditsEnabled(true);
    }

    WaitMs(m_reconnectWaitMs, [this] { return m_stopRequested; });
    view.destroySplash();
    if (found)
        view.setMButtonEnabled(true);
    else if (!m_stopRequested)
        ReportOpenError();
}

} // namespace varnis
