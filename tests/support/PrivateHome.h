// A home folder of the test's own: while an instance lives, HOME names <folder> and XDG_CONFIG_HOME
// <folder>/.config, so that a program's per-user data folder (and whatever else goes to the home folder)
// lands in the test's temporary folder and never in the real user's. The old values come back after it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <QtGlobal>
#include <utility>

namespace varnis::test
{

class PrivateHome
{
public:
    explicit PrivateHome(QString folder) : m_folder(std::move(folder))
    {
        QDir().mkpath(m_folder);
        set("HOME", m_folder.toLocal8Bit());
        set("XDG_CONFIG_HOME", (m_folder + QStringLiteral("/.config")).toLocal8Bit());
    }
    ~PrivateHome()
    {
        for (int i = m_count - 1; i >= 0; --i) {
            if (m_saved[i].wasSet)
                qputenv(m_saved[i].name, m_saved[i].value);
            else
                qunsetenv(m_saved[i].name);
        }
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    const QString &path() const { return m_folder; }
    // Where the programs keep their data without install.log.
    QString documentsVarnis() const { return m_folder + QStringLiteral("/Documents/Varnis"); }

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };

    void set(const char *name, const QByteArray &value)
    {
        m_saved[m_count++] = {name, qEnvironmentVariableIsSet(name), qgetenv(name)};
        qputenv(name, value);
    }

    QString m_folder;
    Saved m_saved[2]{};
    int m_count = 0;
};

} // namespace varnis::test
