// The device search that both programs run: the port chosen, opened and probed with "st", then "id" sent.
// What differs between the programs (the models looked up, a port named on the command line, what a found
// link sets in the caller) comes in as parameters; the caller keeps its own searching and stop state.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace varnis
{

class ComPort;
class CommandChannel;
class Dialogs;
struct DeviceState;

constexpr int NoPort = 65535; // the COM number that names no port

struct DeviceSearch {
    ComPort &port;
    CommandChannel &channel;
    DeviceState &device; // DeviceSerial: the serial number of the chosen port
    // The port: with autoDetect the FTDI lookup over modelCodes, overridden by cmdLinePort when above 0;
    // without it manualComPort, where 0 names no port and opening then asks the operator for one.
    bool autoDetect = true;
    const QStringList &modelCodes;
    int manualComPort = 0;
    int cmdLinePort = 0;
    // Set on the port right before it opens, when given.
    Dialogs *portPrompt = nullptr;
    // True once the search is to end at its next step.
    std::function<bool()> stopRequested{};
    // Called right after the port has opened, before "st".
    std::function<void()> opened{};
    // Called when "st" was answered, before the pause ahead of "id".
    std::function<void()> answered{};
    // The system's refusal of the chosen port with what to do about it, and its first sentence alone;
    // both set only when the port was refused.
    QString &openError;
    QString &openErrorSummary;
};

// Runs the search on a closed port: returns the COM number with the port open and "id" sent (its reply
// arrives later through DataID), or -1 with the port closed when the port could not be opened, nothing
// answered or the search was stopped. A stopped search sends nothing more. An error while probing is not
// caught here and reaches the caller.
int SearchDevicePort(const DeviceSearch &search);

} // namespace varnis
