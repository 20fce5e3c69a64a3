// Serial port of the instrument link: termios port, input queue, framers and the handshake waits.
//
// Threads: a reader thread moves bytes from the device into the input queue; framer matching,
// deliveries and framer time-outs run on the thread that owns the ComPort (the GUI thread).
// WaitForString may run on any thread; while one runs, framer deliveries and time-outs are held back.
// open() and close() belong to the owning thread; PutChar, the flushes and WaitForString may be called from
// any thread (the heater worker sends commands too).
#pragma once

#include "core/Errors.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>

namespace varnis
{

class Dialogs;
class DataPacket;

// The system refused the port's device: no permission, busy, gone, or not a serial line. what() names the
// port, its device and the system's reason and, for a refused permission, what the operator can do about
// it; summary() is the first sentence alone, for a status line.
class PortOpenError : public PortError
{
public:
    PortOpenError(const std::string &summary, const std::string &text, int systemError)
        : PortError(text), m_summary(summary), m_systemError(systemError)
    {
    }
    const std::string &summary() const { return m_summary; }
    int systemError() const { return m_systemError; } // the errno of the failed call

private:
    std::string m_summary;
    int m_systemError;
};

// The serial layer's time unit: milliseconds since system start divided by 55 (steady clock).
qint64 currentTick();

class ComPort : public QObject
{
    Q_OBJECT
public:
    explicit ComPort(QObject *parent = nullptr);
    ~ComPort() override;

    // COM n is <dev>/ttyUSB<n-1>; <dev> is $VARNIS_DEV_DIR or /dev. 65535 names no port.
    static QString deviceForComNumber(int comNumber);
    // The ports that exist among COM1..COM50.
    static QList<int> existingPorts();

    void setComNumber(int n);
    int comNumber() const;
    // When true, an operation on a closed port opens it first (second program); false: it throws PortError.
    void setAutoOpen(bool on);
    // Asked for a port when opening with COM number 0; without one, opening COM 0 fails.
    void setPortPrompt(Dialogs *dialogs);
    // Called with an exception that escaped a framer handler, on the GUI thread, after the handler unwound.
    void setExceptionHandler(std::function<void(std::exception_ptr)> handler);

    // 57600 8N1, no flow control, DTR and RTS on. Throws PortOpenError when the system refuses the device,
    // PortError when no port is named (or the operator chose none).
    void open();
    void close(); // drops any partly collected packet; framers keep their enabled state
    bool isOpen() const;
    // True while a framer handler runs on the GUI thread (closing must then be deferred).
    bool inPacketHandler() const;

    // Discards received bytes that no wait or framer has taken yet; a framer's partial packet stays.
    void FlushInBuffer();
    // Discards output not yet handed to the device (PutChar hands each byte over at once).
    void FlushOutBuffer();
    void PutChar(char c);
    // Consumes every byte it examines; true when the text arrived before the ticks ran out. On the owning
    // thread it handles pending events between passes (when yield is true).
    bool WaitForString(const QByteArray &text, int ticks, bool yield = true, bool ignoreCase = true);

    // Framers are tried in the order they were created on this port.
    const QList<DataPacket *> &packets() const;

    // Holds framer deliveries and time-outs back while it lives, as a running wait does. A handshake
    // keeps one from its first flush to its line end, so that a reply arriving between sending a byte
    // and starting its wait cannot slip past the wait to the framers (from whatever thread it sends).
    class DeliveryHold
    {
    public:
        explicit DeliveryHold(ComPort &port);
        ~DeliveryHold();
        DeliveryHold(const DeliveryHold &) = delete;
        DeliveryHold &operator=(const DeliveryHold &) = delete;

    private:
        ComPort &m_port;
    };

private:
    friend class DataPacket;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A start/end-string framer on a ComPort (case-insensitive, strings excluded from the text).
class DataPacket : public QObject
{
    Q_OBJECT
public:
    DataPacket(ComPort *port, QByteArray startString, QByteArray endString, int timeoutTicks, bool autoEnable,
               bool enabled);
    ~DataPacket() override;

    QByteArray startString() const;
    QByteArray endString() const;
    int timeOut() const;
    bool autoEnable() const;
    void setEnabled(bool on);
    bool isEnabled() const;

    // OnStringPacket: the text strictly between the start and end strings, on the GUI thread.
    std::function<void(const QByteArray &)> OnStringPacket;

private:
    friend class ComPort;
    struct State;
    std::unique_ptr<State> s;
};

} // namespace varnis
