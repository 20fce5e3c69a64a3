// The readout program's instrument link: its port with the framers DataID and DataTR, the command channel,
// the device search and the identification state. No window here; the main window wires the framers'
// deliveries to its handlers and shows what this holds.
#pragma once

#include "core/StationTypes.h"
#include "measure/link/ComPort.h"
#include "measure/link/CommandChannel.h"
#include "measure/link/Framers.h"

#include <QObject>

namespace varnis
{
class Dialogs;
}

namespace varnis::readout
{

class ReadoutLink : public QObject
{
    Q_OBJECT
public:
    // `dialogs` answers the port choice when the port opens with COM number 0.
    explicit ReadoutLink(Dialogs &dialogs, QObject *parent = nullptr);
    ~ReadoutLink() override;

    ComPort *comPort;       // opens itself again when a command is sent while it is closed
    ReadoutFramers framers; // DataID "kr" .. CR, DataTR "[ " .. " ]"
    CommandChannel channel;

    bool AutoDetect = true;
    int ManualComPort = 0;
    DeviceState device; // DeviceModel, IdReplyText, FirmwareNumber, OldFirmware, IsKR7702, DeviceSerial

    // Chooses the port (FTDI lookup over ReadoutModelCodes, or ManualComPort), opens it and probes it with
    // "st"; on an answer sends "id" and returns the COM number with the port open. -1 when nothing answered
    // or the search was stopped, the port then closed. The identification reply arrives later through
    // DataID.
    int SearchDevice();
    // True while a search runs: its pause between "st" and "id" serves the window.
    bool searching() const { return m_searching; }
    // Ends a running search at its next step, the port closed and -1; the program is closing.
    void stopSearch();

    // The system's refusal of the port that the last search chose (no permission, busy, gone), with what
    // to do about it, and its first sentence alone; empty when that search opened its port or chose none.
    const QString &openError() const { return m_openError; }
    const QString &openErrorSummary() const { return m_openErrorSummary; }

    // Reads an identification reply into `device`; throws ConversionError for a firmware part that is no
    // integer.
    void readIdentification(const QByteArray &text);

private:
    bool m_searching = false;
    bool m_stopRequested = false;
    QString m_openError, m_openErrorSummary;
};

} // namespace varnis::readout
