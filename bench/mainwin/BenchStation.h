// What the main-window benchmarks share besides the throw-away program folder
// (tests/support/ProgramFolder.h): dialogs that answer without a screen, and the line time of a command's
// handshake.
#pragma once

#include "core/Dialogs.h"

#include <QByteArray>
#include <QString>

namespace varnis::bench
{

// Answers every message box with its default, cancels every other dialog.
class SilentDialogs : public Dialogs
{
public:
    int messages = 0;
    MsgResult messageBox(const QString &, const QString &, MsgButtons buttons, MsgIcon) override
    {
        ++messages;
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                  : MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
};

// Time of one command's handshake on the line at the port's speed (8N1: ten bits a byte): the CR and its
// prompt, every character and its echo, and the closing CR, one after the other.
inline constexpr double LineBaud = 57600; // the speed ComPort::open sets

inline double handshakeLineMs(const QByteArray &command)
{
    const double byteMs = 10.0 * 1000.0 / LineBaud;
    return (2.0 * double(command.size()) + 3.0) * byteMs;
}

} // namespace varnis::bench
