// Runs a program binary of this project as a child process with the operator plugin (operator/) loaded:
// the test chooses menu items and presses the window's close box from outside, reads which windows have
// appeared, and sees whether and how the process ends. The program is copied into a ProgramFolder so that
// it finds install.log, its data folder and the simulated instruments there.
#pragma once

#include "support/ProgramFolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace varnis::test
{

class ProgramProcess
{
public:
    // `program`: the built binary; `pluginDir`: the folder holding generic/ with the operator plugin.
    ProgramProcess(const ProgramFolder &folder, const QString &program, const QString &pluginDir)
    {
        m_copied = QFile::exists(folder.programPath()) || QFile::copy(program, folder.programPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), pluginDir);
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("varnisoperator"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProgram(folder.programPath());
    }

    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    bool start()
    {
        if (!m_copied)
            return false;
        m_process.start();
        return m_process.waitForStarted(10000);
    }

    // Waits until the program has written the line (the plugin's "shown Form1", for instance).
    bool waitForLine(const QByteArray &line, int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            if (m_output.split('\n').contains(line))
                return true;
            const int left = limitMs - int(clock.elapsed());
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(std::min(left, 100));
        }
    }

    // A command to the plugin: "choose <menu item text>" or "close".
    void send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(5000);
    }

    // Whether the process has ended within the limit.
    bool waitForExit(int limitMs) { return m_process.waitForFinished(limitMs); }
    bool exitedNormally() const
    {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_copied = false;
};

} // namespace varnis::test
