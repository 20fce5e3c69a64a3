// Runs a tool or a program as a child of the test with a plain fork and exec, its standard output (and
// error) read through pipes.
//
// Not QProcess: it starts its child sharing this process's memory until the exec, and ThreadSanitizer's
// fork hook, run in that child, then marks this process itself as a forked child of a threaded process;
// the next thread this process starts ends it ("starting new threads after multi-threaded fork"). It
// happens only when another thread of the test is alive at the start, so at random on a loaded host.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varnis::test
{

class ChildProcess
{
public:
    enum class Output {
        Read,           // standard output and error read by this object
        ReadOutputOnly, // standard output read, standard error the test's
        Forwarded,      // both the test's
    };

    // Starts `program` (looked up in PATH when it has no slash) with `args` in `env`.
    ChildProcess(const QString &program, const QStringList &args,
                 const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                 Output output = Output::Read)
    {
        // Everything the child needs is made before the fork: it only rewires its standard streams.
        std::vector<std::string> strings{QFile::encodeName(program).toStdString()};
        for (const QString &a : args)
            strings.push_back(QFile::encodeName(a).toStdString());
        std::vector<std::string> environment;
        for (const QString &e : env.toStringList())
            environment.push_back(e.toLocal8Bit().toStdString());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (std::string &s : environment)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (output != Output::Forwarded && ::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (output == Output::Read && ::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            if (out[1] >= 0)
                ::dup2(out[1], STDOUT_FILENO);
            if (err[1] >= 0)
                ::dup2(err[1], STDERR_FILENO);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        for (int fd : {out[1], err[1]})
            if (fd >= 0)
                ::close(fd);
        m_out = out[0];
        m_err = err[0];
    }

    ~ChildProcess()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
        }
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }

    // The next line of standard output without its end; false when none came within the limit or the
    // child closed its output first.
    bool readLine(QByteArray &line, int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            const qsizetype eol = m_stdout.indexOf('\n');
            if (eol >= 0) {
                line = m_stdout.left(eol);
                m_stdout.remove(0, eol + 1);
                return true;
            }
            if (m_out < 0 || !readSome(end))
                return false;
        }
    }

    // Reads the child's output to its end and waits for it; false when it has not ended within the
    // limit (it is then killed).
    bool finish(int limitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while ((m_out >= 0 || m_err >= 0) && readSome(end)) {
        }
        return waitUntil(end);
    }

    // Asks the child to end (SIGTERM) and waits for it, killing it after the limit.
    void terminate(int limitMs)
    {
        if (m_pid <= 0 || m_ended)
            return;
        ::kill(m_pid, SIGTERM);
        waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs));
    }

    bool running()
    {
        if (m_pid > 0 && !m_ended && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_ended = true;
        return m_pid > 0 && !m_ended;
    }

    // The exit code, or 128 + the signal that ended the child, as a shell gives it; -1 before the end.
    int status() const
    {
        if (!m_ended)
            return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }
    const QByteArray &standardOutput() const { return m_stdout; }
    const QByteArray &standardError() const { return m_stderr; }

private:
    // Reads what is there of either stream; false at the deadline or when both have ended.
    bool readSome(std::chrono::steady_clock::time_point end)
    {
        std::vector<pollfd> fds;
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                fds.push_back({fd, POLLIN, 0});
        if (fds.empty())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (::poll(fds.data(), fds.size(), int(std::min<long long>(left.count(), 100))) <= 0)
            return true;
        for (const pollfd &p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            int &fd = p.fd == m_out ? m_out : m_err;
            if (n <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                (p.fd == m_out ? m_stdout : m_stderr).append(buffer, n);
            }
        }
        return true;
    }

    bool waitUntil(std::chrono::steady_clock::time_point end)
    {
        while (running()) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &m_status, 0);
                m_ended = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_pid > 0;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_status = 0;
    bool m_ended = false;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace varnis::test
