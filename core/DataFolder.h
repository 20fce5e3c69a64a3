// The data folder named by install.log, the paths below it, and the command-line port number.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace varnis
{

inline constexpr QLatin1String InstallLogName{"install.log"};

// The folder that holds the program file, without a trailing separator.
QString ProgramFolder(const QString &programFilePath);

// [install] AppDataPath of install.log beside the program, taken as written; the program's folder when
// the file, the section or the key is missing or the value is empty.
QString ReadAppDataPath(const QString &programFilePath);

// AppDataPath + "/" + the program file's name with its extension replaced by ".INI".
QString IniPathFor(const QString &appDataPath, const QString &programFilePath);
// AppDataPath + "/History".
QString HistoryDirFor(const QString &appDataPath);
// Creates the folder (one level) when it does not exist; a failure is ignored.
void EnsureHistoryDir(const QString &historyDir);
// AppDataPath + "/base", and a base file in it.
QString CoolerBaseDir(const QString &appDataPath);
QString CoolerBaseFilePath(const QString &appDataPath, const QString &baseFile);

// The paths of one program's data folder.
struct DataFolder {
    QString AppDataPath;
    QString IniPath;
    QString HistoryDir;
};

// Reads install.log, derives the paths and creates the History folder when missing.
DataFolder OpenDataFolder(const QString &programFilePath);

// The first argument after the program name as a decimal integer; -1 when there is none or it is no
// integer. Takes the arguments as QCoreApplication::arguments() gives them (the program first).
int ParseCmdLinePort(const QStringList &arguments);

} // namespace varnis
