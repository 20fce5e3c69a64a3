// A scripted instrument on the far side of a pseudo-terminal, reached by the program as a COM port.
//
// The peer answers a CR on an empty line with ">", echoes each command character and, at the CR that
// ends a command line, sends the responder's answer. Its behaviour can be changed at any time: no prompt,
// upper-case or missing echoes, bytes before the prompt, arbitrary bytes, a hang-up.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace varnis::test
{

// A private device folder set as VARNIS_DEV_DIR for the life of the object.
class DevDir
{
public:
    DevDir();
    ~DevDir();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

class PtyPeer
{
public:
    enum class Echo { Normal, UpperCase, None };

    // Opens a pseudo-terminal and links <devDir>/ttyUSB<comNumber-1> to its terminal side.
    PtyPeer(const QString &devDir, int comNumber);
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    void setPrompt(bool on);        // answer a CR on an empty line with ">" (default on)
    void setEcho(Echo echo);        // default Normal
    void setDroppedEcho(int index); // leave out the echo of this character of each line (-1: none)
    void setBeforePrompt(const QByteArray &bytes); // sent just before each ">"
    // Answer sent at the CR that ends a non-empty command line.
    void setResponder(std::function<QByteArray(const QByteArray &line)> responder);

    void send(const QByteArray &bytes);
    // Closes the pseudo-terminal: the program's side sees a hang-up.
    void hangUp();

    QByteArray received() const;        // every byte the program sent, in order
    QList<QByteArray> commands() const; // the command lines ended by CR
    void clearReceived();
    // Waits until the peer has read every byte that the program wrote before the call; false after the
    // time-out.
    bool catchUp(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // True once the predicate holds for the bytes received, false after the time-out.
    bool waitForReceived(const std::function<bool(const QByteArray &)> &predicate,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void run();
    void handle(char c);
    QByteArray answer(char c);
    void writeAll(const QByteArray &bytes);

    int m_master = -1;
    int m_slaveHold = -1; // keeps the terminal side alive while the program has it closed
    int m_wake = -1;
    std::thread m_thread;
    mutable std::mutex m_writeMutex;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_prompt = true;
    Echo m_echo = Echo::Normal;
    int m_droppedEcho = -1;
    QByteArray m_beforePrompt;
    std::function<QByteArray(const QByteArray &)> m_responder;
    QByteArray m_received;
    QByteArray m_line;
    QList<QByteArray> m_commands;
    // Marks written on the terminal side behind the program's bytes, and those the peer has read.
    mutable quint64 m_marksSent = 0;
    quint64 m_marksSeen = 0;
};

} // namespace varnis::test
