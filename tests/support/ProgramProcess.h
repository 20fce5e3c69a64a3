// Runs a program binary of this project as a child process with the operator plugin (operator/) loaded:
// the test chooses menu items and presses the window's close box from outside, reads which windows have
// appeared, and sees whether and how the process ends. The program is copied into a ProgramFolder so that
// it finds install.log, its data folder and the simulated instruments there.
//
// A plain fork and exec: QProcess starts its child sharing this process's memory until the exec, which
// ThreadSanitizer takes for this (threaded) process being a forked child that must not start threads.
#pragma once

#include "support/ProgramFolder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;
// The test program's ThreadSanitizer options, in the VARNIS_TSAN build only (support/TsanOptions.cpp).
extern "C" const char *__tsan_default_options() __attribute__((weak));

namespace varnis::test
{

class ProgramProcess
{
public:
    // `program`: the built binary, copied into the folder's program folder under its own name (so both
    // programs can share one folder); `pluginDir`: the folder holding generic/ with the operator plugin.
    ProgramProcess(const ProgramFolder &folder, const QString &program, const QString &pluginDir)
    {
        const QString copy = folder.programFolder() + QLatin1Char('/') + QFileInfo(program).fileName();
        m_path = QFile::encodeName(copy).toStdString();
        m_copied = QFile::exists(copy) || QFile::copy(program, copy);
        std::vector<std::pair<std::string, std::string>> set = {
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QT_PLUGIN_PATH", QFile::encodeName(pluginDir).toStdString()},
            {"QT_QPA_GENERIC_PLUGINS", "varnisoperator"}};
        // The program is watched as the tests are: Qt's own hand-offs are invisible to the tool.
        if (__tsan_default_options)
            set.emplace_back("TSAN_OPTIONS", __tsan_default_options());
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto &[name, value] : set)
                replaced = replaced || entry.rfind(name + '=', 0) == 0;
            if (!replaced)
                m_environment.push_back(entry);
        }
        for (const auto &[name, value] : set)
            m_environment.push_back(name + '=' + value);
    }

    ~ProgramProcess()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_in, m_out})
            if (fd >= 0)
                ::close(fd);
    }

    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // Another user to run the program as: the child takes these ids, groups and umask before the exec
    // (the test must run as root), and `environment` replaces those variables (HOME, ...).
    struct User {
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;
        mode_t umask;
        std::vector<std::pair<std::string, std::string>> environment;
    };
    void runAs(const User &user)
    {
        m_user = user;
        for (const auto &[name, value] : user.environment) {
            std::erase_if(m_environment,
                          [&name](const std::string &e) { return e.rfind(name + '=', 0) == 0; });
            m_environment.push_back(name + '=' + value);
        }
    }

    bool start()
    {
        // Standard input is a socket so that a command sent to a program that has ended fails instead of
        // raising SIGPIPE here.
        int in[2], out[2];
        if (!m_copied || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        // Everything the child needs is made before the fork: it only rewires its standard streams.
        std::vector<char *> env;
        for (std::string &entry : m_environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        char *const argv[] = {m_path.data(), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (m_user && (::setgroups(m_user->groups.size(), m_user->groups.data()) != 0 ||
                           ::setgid(m_user->gid) != 0 || ::setuid(m_user->uid) != 0))
                ::_exit(126);
            if (m_user)
                ::umask(m_user->umask);
            ::execve(m_path.c_str(), argv, env.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        return m_pid > 0;
    }

    // Waits until the program has written the line (the plugin's "shown Form1", for instance).
    bool waitForLine(const std::string &line, int limitMs)
    {
        return waitForLineStarting(line, limitMs, true).has_value();
    }

    // Waits for the first line not yet taken that begins with `prefix`; takes it and gives the rest of it.
    std::optional<std::string> waitForLineStarting(const std::string &prefix, int limitMs, bool whole = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            std::size_t from = 0;
            for (std::size_t eol; (eol = m_output.find('\n', from)) != std::string::npos; from = eol + 1) {
                const std::string_view candidate(m_output.data() + from, eol - from);
                if (whole ? candidate == prefix : candidate.substr(0, prefix.size()) == prefix) {
                    if (whole)
                        return std::string();
                    std::string rest(candidate.substr(prefix.size()));
                    m_output.erase(from, eol + 1 - from); // a later wait for the prefix finds the next one
                    return rest;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, int(std::min<long long>(left.count(), 100))) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt; // the program ended
            m_output.append(buffer, std::size_t(n));
        }
    }

    // A command to the plugin: "choose <menu item text>" or "close".
    bool send(const std::string &command)
    {
        const std::string line = command + '\n';
        return ::send(m_in, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    }

    // Sends the program a signal (SIGKILL, SIGTERM, ...); false when it has ended already.
    bool signal(int number) { return m_pid > 0 && !m_ended && ::kill(m_pid, number) == 0; }

    // Whether the process has ended within the limit.
    bool waitForExit(int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!m_ended) {
            const pid_t r = ::waitpid(m_pid, &m_status, WNOHANG);
            if (r == m_pid) {
                m_ended = true;
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // What the program has written so far (as far as waitForLine has read).
    const std::string &output() const { return m_output; }
    pid_t pid() const { return m_pid; }
    bool exitedNormally() const { return m_ended && WIFEXITED(m_status); }
    // The signal that ended the program, or 0.
    int endingSignal() const { return m_ended && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0; }
    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    std::string m_path;
    std::vector<std::string> m_environment;
    bool m_copied = false;
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::string m_output;
    std::optional<User> m_user;
    bool m_ended = false;
    int m_status = 0;
};

} // namespace varnis::test
