// What the main-window benchmarks share: a throw-away program and data folder, a simulated instrument named
// as an FTDI converter, dialogs that answer without a screen, and the line time of a command's handshake.
#pragma once

#include "core/Dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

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

inline bool writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// <root>/prog holds install.log naming <root>/data, which holds Varnis2.INI with the given text.
inline bool layOutProgramFolder(const QTemporaryDir &root, const QByteArray &ini)
{
    const QString prog = root.path() + QStringLiteral("/prog");
    const QString data = root.path() + QStringLiteral("/data");
    return QDir().mkpath(prog) && QDir().mkpath(data) &&
           writeBenchFile(prog + QStringLiteral("/install.log"),
                          "[install]\r\nAppDataPath=" + data.toLocal8Bit() + "\r\n") &&
           writeBenchFile(data + QStringLiteral("/Varnis2.INI"), ini);
}

// Time of one command's handshake on the line at the port's speed (8N1: ten bits a byte): the CR and its
// prompt, every character and its echo, and the closing CR, one after the other.
inline constexpr double LineBaud = 57600; // the speed ComPort::open sets

inline double handshakeLineMs(const QByteArray &command)
{
    const double byteMs = 10.0 * 1000.0 / LineBaud;
    return (2.0 * double(command.size()) + 3.0) * byteMs;
}

} // namespace varnis::bench
