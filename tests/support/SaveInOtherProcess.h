// A save of one file by another process that stops half-way through writing its content: the test can
// kill it there (as a kill -9 does, leaving what such a save leaves) or let it finish. It is the program's
// own save code that runs in the child, so what it leaves is exactly what a cut-short save leaves.
#pragma once

#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace varnis::test
{

class SaveInOtherProcess
{
public:
    enum class Temporary { Unnamed, Named };

    // A save run in the child: it calls `halfWay` once part of its content is written and returns the
    // child's exit code.
    using Save = std::function<int(const std::function<void()> &halfWay)>;

    // Returns once the child has written the first half of `content` (or has failed).
    SaveInOtherProcess(const QString &target, const QByteArray &content, Temporary kind = Temporary::Named)
        : SaveInOtherProcess(target, [&](const std::function<void()> &halfWay) {
              const ContentWriter write = [&](const ContentSink &sink) {
                  sink(content.constData(), content.size() / 2);
                  halfWay();
                  sink(content.constData() + content.size() / 2, content.size() - content.size() / 2);
              };
              if (kind == Temporary::Named)
                  WriteFileAtomicallyWithNamedTemporary(target, write);
              else
                  WriteFileAtomically(target, write);
              return 0;
          })
    {
    }

    // Runs `save` of `target` in the child; returns once the child is half-way (or has ended without
    // getting there).
    SaveInOtherProcess(const QString &target, const Save &save)
    {
        const QFileInfo info(target);
        m_folder = info.isSymLink() ? QFileInfo(info.symLinkTarget()).absolutePath() : info.absolutePath();
        const QSet<QString> before = entries();
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const auto halfWay = [&] {
                (void)!::write(ready[1], "r", 1);
                // Released by a byte, not by the end of the pipe: younger children hold its write end too.
                char c;
                if (::read(go[0], &c, 1) != 1)
                    ::_exit(2);
            };
            int code = 1;
            try {
                code = save(halfWay);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char c;
        m_started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        const QSet<QString> after = entries();
        for (const QString &name : after) {
            if (!before.contains(name))
                m_temporary = name;
        }
    }

    ~SaveInOtherProcess() { kill(); }
    SaveInOtherProcess(const SaveInOtherProcess &) = delete;
    SaveInOtherProcess &operator=(const SaveInOtherProcess &) = delete;

    // Whether the child got half-way.
    bool started() const { return m_started; }
    // The name of the file that the save in progress shows in its folder (empty for none).
    QString temporary() const { return m_temporary; }

    // Ends the child where it stands.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        wait();
    }

    // Lets the child write the rest; true when its save succeeded.
    bool finish() { return finishWithCode() == 0; }

    // Lets the child write the rest; its exit code (-1 when it did not exit).
    int finishWithCode()
    {
        if (m_pid <= 0)
            return -1;
        return wait(true);
    }

private:
    QSet<QString> entries() const
    {
        const QStringList list = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        return QSet<QString>(list.begin(), list.end());
    }

    int wait(bool release = false)
    {
        if (release)
            (void)!::write(m_go, "g", 1); // the child is alive and reads the pipe: no SIGPIPE
        ::close(m_go);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QString m_folder;
    QString m_temporary;
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_started = false;
};

} // namespace varnis::test
