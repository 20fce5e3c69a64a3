// The data folder: the user's own, or the one install.log names; the paths below it, and the
// command-line port number.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace varnis
{

inline constexpr QLatin1String InstallLogName{"install.log"};

// The folder that holds the program file, without a trailing separator.
QString ProgramFolder(const QString &programFilePath);
// install.log beside the program.
QString InstallLogPath(const QString &programFilePath);
// The install.log that names the data folder: the one beside the program when it is there, else the
// package's /etc/varnis/install.log when that is there (SystemInstallLogPath), else none (empty).
QString ActiveInstallLog(const QString &programFilePath);

// The user's home folder: $HOME, or the account's home when HOME is not set.
QString HomeFolder();
// The data folder every user has of their own, shared by both programs: "Varnis" in the user's documents
// folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else $HOME/Documents).
QString UserDataFolder();
// A path with "~", "$HOME" or "${HOME}" at its start (alone or before a "/") replaced by the home folder;
// any other path as it is.
QString ExpandHome(const QString &path);

// [install] AppDataPath of the active install.log (ActiveInstallLog), with the home folder put in for "~",
// "$HOME" or "${HOME}" at its start and otherwise taken as written; the user's own data folder when the file,
// the section or the key is missing or the value is empty.
QString ReadAppDataPath(const QString &programFilePath);

// AppDataPath + "/" + the program file's name with its extension replaced by ".INI".
QString IniPathFor(const QString &appDataPath, const QString &programFilePath);
// AppDataPath + "/History".
QString HistoryDirFor(const QString &appDataPath);
// AppDataPath + "/base", and a base file in it.
QString CoolerBaseDir(const QString &appDataPath);
QString CoolerBaseFilePath(const QString &appDataPath, const QString &baseFile);

// The paths of one program's data folder, and whether it can be used.
struct DataFolder {
    QString AppDataPath;
    QString IniPath;
    QString HistoryDir;
    QString InstallLog;        // install.log when it named the folder, else empty
    QString Problem;           // empty when both folders can be used (PrepareDataFolder)
    bool HistoryUsable = true; // files can be made in the History folder
};

// Makes the data folder (with the folders above it) and its History folder where they are missing, with
// the group's write permission where they are made in a folder that the group may write (SharedFolder.h),
// and
// checks that files can be made in both. Problem stays empty when they can; otherwise it is one sentence
// naming the folder that failed first and the system's reason ("The data folder /srv/varnis cannot be
// written: Permission denied."). A History folder that can be used in a data folder that cannot (one
// left read-only for the settings) keeps HistoryUsable true.
void PrepareDataFolder(DataFolder &folder);

// Finds the data folder and derives the paths, without making or checking anything.
DataFolder LocateDataFolder(const QString &programFilePath);
// LocateDataFolder, then prepares the folders (PrepareDataFolder).
DataFolder OpenDataFolder(const QString &programFilePath);

// What the operator reads at start when the data folder cannot be used: the problem, the install.log that
// named the folder, then `consequences` (what this program cannot keep there and what to do instead).
QString DataFolderMessage(const DataFolder &folder, const QString &consequences);

// The first argument after the program name as a decimal integer; -1 when there is none or it is no
// integer. Takes the arguments as QCoreApplication::arguments() gives them (the program first).
int ParseCmdLinePort(const QStringList &arguments);

} // namespace varnis
