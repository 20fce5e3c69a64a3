// Data folder paths. Apart from the home folder at its start, a path from install.log is used exactly as
// written. An install.log beside the program is a program run from its build (scripts/run.sh), or an
// installation that keeps its settings with the program; it goes before the package's lab-wide one in
// /etc/varnis.
#include "core/DataFolder.h"

#include "core/IniFile.h"
#include "core/Installation.h"
#include "core/Numbers.h"
#include "core/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnis
{

namespace
{

QString reasonText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 when a file can be made in the folder, else the error. A test file made and removed at once tells
// more truly than the permission bits: a read-only file system, an ACL, or a privileged user.
int probeWrite(const QString &folder)
{
    QByteArray name = QFile::encodeName(folder) + "/.write-test-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

// [install] AppDataPath as written; empty when there is no install.log or it names no folder.
QString installLogValue(const QString &installLog)
{
    if (installLog.isEmpty())
        return QString();
    const IniFile file(installLog);
    return file.readString(QStringLiteral("install"), QStringLiteral("AppDataPath"), QString());
}

} // namespace

QString ProgramFolder(const QString &programFilePath)
{
    return QFileInfo(programFilePath).absolutePath();
}

QString InstallLogPath(const QString &programFilePath)
{
    return ProgramFolder(programFilePath) + QLatin1Char('/') + InstallLogName;
}

QString ActiveInstallLog(const QString &programFilePath)
{
    for (const QString &path : {InstallLogPath(programFilePath), SystemInstallLogPath()})
        if (QFileInfo::exists(path))
            return path;
    return QString();
}

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    return QDir::rootPath();
}

QString UserDataFolder()
{
    QString documents;
    if (!qEnvironmentVariableIsEmpty("HOME"))
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty or relative entry in user-dirs.dirs names no folder of its own; the usual one stands in.
    if (!QDir::isAbsolutePath(documents))
        documents = HomeFolder() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents + QStringLiteral("/Varnis"));
}

QString ExpandHome(const QString &path)
{
    for (const QLatin1String prefix :
         {QLatin1String("~"), QLatin1String("${HOME}"), QLatin1String("$HOME")}) {
        if (!path.startsWith(prefix))
            continue;
        const QString rest = path.mid(prefix.size());
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            return path; // "~user", "$HOMEDIR": not the home folder
        QString home = HomeFolder();
        if (home.endsWith(QLatin1Char('/')) && !rest.isEmpty())
            home.chop(1);
        return home + rest;
    }
    return path;
}

QString ReadAppDataPath(const QString &programFilePath)
{
    const QString path = installLogValue(ActiveInstallLog(programFilePath));
    // An empty value would put the data files at the root of the file system.
    return path.isEmpty() ? UserDataFolder() : ExpandHome(path);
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

QString CoolerBaseDir(const QString &appDataPath)
{
    return appDataPath + QStringLiteral("/base");
}

QString CoolerBaseFilePath(const QString &appDataPath, const QString &baseFile)
{
    return CoolerBaseDir(appDataPath) + QLatin1Char('/') + baseFile;
}

void PrepareDataFolder(DataFolder &folder)
{
    const auto problem = [](const char *what, const QString &path, const char *failed, int error) {
        return QStringLiteral("The %1 %2 cannot be %3: %4.")
            .arg(QLatin1String(what), QDir::toNativeSeparators(path), QLatin1String(failed),
                 reasonText(error));
    };
    folder.Problem.clear();
    folder.HistoryUsable = false;
    if (const int error = MakeSharedFolders(folder.AppDataPath)) {
        folder.Problem = problem("data folder", folder.AppDataPath, "made", error);
        return;
    }
    if (const int error = probeWrite(folder.AppDataPath))
        folder.Problem = problem("data folder", folder.AppDataPath, "written", error);
    const QFileInfo history(folder.HistoryDir);
    int historyError = 0;
    const char *failed = "made";
    if (history.exists() && !history.isDir())
        historyError = ENOTDIR;
    else if (!history.exists())
        historyError = MakeSharedFolders(folder.HistoryDir);
    if (historyError == 0 && (historyError = probeWrite(folder.HistoryDir)) != 0)
        failed = "written";
    folder.HistoryUsable = historyError == 0;
    if (folder.Problem.isEmpty() && historyError != 0)
        folder.Problem = problem("History folder", folder.HistoryDir, failed, historyError);
}

DataFolder LocateDataFolder(const QString &programFilePath)
{
    DataFolder folder;
    folder.AppDataPath = ReadAppDataPath(programFilePath);
    folder.IniPath = IniPathFor(folder.AppDataPath, programFilePath);
    folder.HistoryDir = HistoryDirFor(folder.AppDataPath);
    const QString installLog = ActiveInstallLog(programFilePath);
    if (!installLogValue(installLog).isEmpty())
        folder.InstallLog = installLog;
    return folder;
}

DataFolder OpenDataFolder(const QString &programFilePath)
{
    DataFolder folder = LocateDataFolder(programFilePath);
    PrepareDataFolder(folder);
    return folder;
}

QString DataFolderMessage(const DataFolder &folder, const QString &consequences)
{
    QString text = folder.Problem;
    if (!folder.InstallLog.isEmpty())
        text += QStringLiteral("\nThe folder is set by AppDataPath in %1.")
                    .arg(QDir::toNativeSeparators(folder.InstallLog));
    return text + QStringLiteral("\n\n") + consequences;
}

int ParseCmdLinePort(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return -1;
    return TryParseInt(arguments[1]).value_or(-1);
}

} // namespace varnis
