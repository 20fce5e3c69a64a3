// A throw-away program folder for running Varnis2 or VarnisRM in-process against simulated instruments:
// <root>/prog stands for the program's folder and holds an install.log naming <root>/data as the data
// folder, and <root>/home is the home folder (support/PrivateHome.h), so that a program run without
// install.log keeps its data there; each simulated instrument is named as an FTDI converter in a device
// and sysfs tree below <root>, and VARNIS_DEV_DIR and VARNIS_SYS_DIR point the port and the FTDI lookup
// there; VARNIS_ROOT_DIR names <root>/root, where no package's file is unless a test puts one. Shared by
// the window tests, the benchmarks and the screenshot tools. Everything goes when the
// object does: the simulators first, then the home folder's environment, then the folder.
#pragma once

#include "PrivateHome.h"
#include "sim/Simulator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varnis::test
{

class ProgramFolder
{
public:
    // Lays out the folders and install.log and sets the environment; isValid() tells whether it worked.
    explicit ProgramFolder(QString programName) : m_programName(std::move(programName))
    {
        m_valid = m_root.isValid() && QDir().mkpath(programFolder()) && QDir().mkpath(dataFolder()) &&
                  writeFile(programFolder() + QStringLiteral("/install.log"),
                            "[install]\r\nAppDataPath=" + dataFolder().toLocal8Bit() + "\r\n");
        qputenv("VARNIS_DEV_DIR", (path() + QStringLiteral("/dev")).toLocal8Bit());
        qputenv("VARNIS_SYS_DIR", (path() + QStringLiteral("/sys")).toLocal8Bit());
        // The package's files (the lab-wide install.log, the device rule) are looked for below root/,
        // never in the host's installation.
        qputenv("VARNIS_ROOT_DIR", systemRoot().toLocal8Bit());
    }

    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    bool isValid() const { return m_valid; }

    QString path() const { return m_root.path(); }
    QString programFolder() const { return path() + QStringLiteral("/prog"); }
    QString programPath() const { return programFolder() + QLatin1Char('/') + m_programName; }
    QString dataFolder() const { return path() + QStringLiteral("/data"); }
    // What the programs take for "/" when they look for the package's files (core/Installation.h).
    QString systemRoot() const { return path() + QStringLiteral("/root"); }
    // The data folder of a program run without install.log.
    QString userDataFolder() const { return m_home.documentsVarnis(); }
    QString iniPath() const
    {
        return dataFolder() + QLatin1Char('/') + m_programName + QStringLiteral(".INI");
    }

    // Writes a file below the data folder, making its folders; false when it cannot be written.
    bool writeDataFile(const QString &relativePath, const QByteArray &bytes) const
    {
        const QString file = dataFolder() + QLatin1Char('/') + relativePath;
        return QDir().mkpath(QFileInfo(file).path()) && writeFile(file, bytes);
    }

    // A simulated instrument named as FTDI device ttyUSB<k> (COM k+1); the product defaults to
    // "FT232R <model>". Throws std::filesystem::filesystem_error when the tree cannot be written.
    sim::Simulator &attachInstrument(const sim::SimConfig &config = {}, int k = 0, std::string product = {},
                                     const std::string &serial = "VS000042")
    {
        m_instruments.push_back(std::make_unique<sim::Simulator>(config));
        if (product.empty())
            product = "FT232R " + config.model;
        sim::addFixtureDevice(path().toStdString(), k, m_instruments.back()->slavePath(), product, serial);
        return *m_instruments.back();
    }

private:
    static bool writeFile(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString m_programName;
    QTemporaryDir m_root;
    PrivateHome m_home{m_root.path() + QStringLiteral("/home")}; // gone before the folder
    bool m_valid = false;
    std::vector<std::unique_ptr<sim::Simulator>> m_instruments; // after m_root: gone before the folder
};

} // namespace varnis::test
