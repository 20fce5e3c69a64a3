// SIGTERM and SIGHUP (a logout, a shutdown, `kill`) as an event of the program's event loop.
//
// The signal handler only writes the signal's number into a pipe; the read end is watched by a
// QSocketNotifier, so everything the program does about the signal runs on the window's thread between
// events, never inside the handler. One object at a time: the handlers write into its pipe.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace varnis
{

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Catches the signals from here on; a signal caught before start() waits in the pipe.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the default actions.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Delivers the signals caught so far and later, as received(), once the event loop runs.
    void start();

signals:
    void received(int signal);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace varnis
