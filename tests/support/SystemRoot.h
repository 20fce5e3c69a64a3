// A stand-in for "/" where the programs look for the package's files: while an instance lives,
// VARNIS_ROOT_DIR names <folder>, so that /etc/varnis/install.log and the udev rule folders are read
// below it and never from the host's own installation. The old value comes back after it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <utility>

namespace varnis::test
{

class SystemRoot
{
public:
    explicit SystemRoot(QString folder)
        : m_folder(std::move(folder)), m_wasSet(qEnvironmentVariableIsSet("VARNIS_ROOT_DIR")),
          m_old(qgetenv("VARNIS_ROOT_DIR"))
    {
        QDir().mkpath(m_folder);
        qputenv("VARNIS_ROOT_DIR", QFile::encodeName(m_folder));
    }
    ~SystemRoot()
    {
        if (m_wasSet)
            qputenv("VARNIS_ROOT_DIR", m_old);
        else
            qunsetenv("VARNIS_ROOT_DIR");
    }
    SystemRoot(const SystemRoot &) = delete;
    SystemRoot &operator=(const SystemRoot &) = delete;

    const QString &path() const { return m_folder; }
    // <root>/etc/varnis/install.log, the package's lab-wide one.
    QString installLog() const { return m_folder + QStringLiteral("/etc/varnis/install.log"); }
    // Writes a file below the root (an absolute path of the system), making its folders.
    bool write(const QString &systemPath, const QByteArray &bytes) const
    {
        const QString file = m_folder + systemPath;
        QFile f(file);
        return QDir().mkpath(QFileInfo(file).path()) && f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(bytes) == bytes.size();
    }

private:
    QString m_folder;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace varnis::test
