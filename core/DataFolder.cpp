// Data folder paths; the data folder path is used exactly as install.log gives it.
#include "core/DataFolder.h"

#include "core/IniFile.h"
#include "core/Numbers.h"

#include <QDir>
#include <QFileInfo>

namespace varnis
{

QString ProgramFolder(const QString &programFilePath)
{
    return QFileInfo(programFilePath).absolutePath();
}

QString ReadAppDataPath(const QString &programFilePath)
{
    const QString folder = ProgramFolder(programFilePath);
    const IniFile installLog(folder + QLatin1Char('/') + InstallLogName);
    const QString path =
        installLog.readString(QStringLiteral("install"), QStringLiteral("AppDataPath"), folder);
    // An empty value would put the data files at the root of the file system.
    return path.isEmpty() ? folder : path;
}

QString IniPathFor(const QString &appDataPath, const QString &programFilePath)
{
    const QString name = QFileInfo(programFilePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return appDataPath + QLatin1Char('/') + base + QStringLiteral(".INI");
}

QString HistoryDirFor(const QString &appDataPath)
{
    return appDataPath + QStringLiteral("/History");
}

void EnsureHistoryDir(const QString &historyDir)
{
    if (!QFileInfo(historyDir).isDir())
        QDir().mkdir(historyDir);
}

QString CoolerBaseDir(const QString &appDataPath)
{
    return appDataPath + QStringLiteral("/base");
}

QString CoolerBaseFilePath(const QString &appDataPath, const QString &baseFile)
{
    return CoolerBaseDir(appDataPath) + QLatin1Char('/') + baseFile;
}

DataFolder OpenDataFolder(const QString &programFilePath)
{
    DataFolder folder;
    folder.AppDataPath = ReadAppDataPath(programFilePath);
    folder.IniPath = IniPathFor(folder.AppDataPath, programFilePath);
    folder.HistoryDir = HistoryDirFor(folder.AppDataPath);
    EnsureHistoryDir(folder.HistoryDir);
    return folder;
}

int ParseCmdLinePort(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return -1;
    return TryParseInt(arguments[1]).value_or(-1);
}

} // namespace varnis
