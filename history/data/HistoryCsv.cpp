// History files: the column tables, the limits and moving a file aside; the reader and the writer have files
// of their own.
#include "history/data/HistoryCsv.h"

#include "core/SafeFile.h"
#include "history/data/HistoryCsvColumns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace varnis
{

namespace detail
{

// Maps a column index to the member pointer of its number field, for T, R, RefT, RefR, Time,
// dTmax, Z, Im and Corr; any other column gives nullptr, so a caller must test the result before
// applying it to a record.
std::optional<double> HistoryRecord::*numberColumn(int column)
{
    switch (column) {
    case ColT:
        return &HistoryRecord::T;
    case ColR:
        return &HistoryRecord::R;
    case ColRefT:
        return &HistoryRecord::RefT;
    case ColRefR:
        return &HistoryRecord::RefR;
    case ColTime:
        return &HistoryRecord::Time;
    case ColDTmax:
        return &HistoryRecord::dTmax;
    case ColZ:
        return &HistoryRecord::Z;
    case ColIm:
        return &HistoryRecord::Im;
    case ColCorr:
        return &HistoryRecord::Corr;
    default:
        return nullptr;
    }
}

// The same for the text fields Name, Polarity, Comments, DeviceID and DeviceNum; nullptr for every
// other column.
QString HistoryRecord::*textColumn(int column)
{
    switch (column) {
    case ColName:
        return &HistoryRecord::Name;
    case ColPolarity:
        return &HistoryRecord::Polarity;
    case ColComments:
        return &HistoryRecord::Comments;
    case ColDeviceID:
        return &HistoryRecord::DeviceID;
    case ColDeviceNum:
        return &HistoryRecord::DeviceNum;
    default:
        return nullptr;
    }
}

QString sizeText(qint64 bytes)
{
    // A whole number of megabytes reads as "N MB", anything else as bytes: 268435456 gives "256
    // MB", 1000 gives "1000 bytes".
    constexpr qint64 MB = 1024 * 1024;
    return bytes % MB == 0 ? QStringLiteral("%1 MB").arg(bytes / MB) : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace detail

namespace
{

using detail::sizeText;

std::string tooLargeText(const HistoryCsvLimits &limits, qsizetype rows, const QString &path)
{
    // An empty path names no file, so the message speaks of "the history" instead.
    const QString file = path.isEmpty() ? QStringLiteral("the history") : path;
    // Too many rows takes precedence: the size reason is given only when the row count is within
    // maxRows.
    const QString reason =
        rows > limits.maxRows
            ? QStringLiteral("the history holds %1 rows, more than the %2 a history file may hold")
                  .arg(rows)
                  .arg(limits.maxRows)
            : QStringLiteral("the file would be larger than the %1 a history file may hold")
                  .arg(sizeText(limits.maxFileSize));
    return QStringLiteral("Cannot save %1: %2, and so large a file could not be loaded again. The file has "
                          "been left as it was.")
        .arg(file, reason)
        .toStdString();
}

} // namespace

HistoryTooLargeError::HistoryTooLargeError(const HistoryCsvLimits &limits, qsizetype rows, qint64 bytes,
                                           const QString &path)
    : FileError(tooLargeText(limits, rows, path)), rows(rows), bytes(bytes)
{
}

bool HistoryCsvNearLimit(qint64 bytes, qsizetype rows, const HistoryCsvLimits &limits)
{
    // Both tests compare tenths of a limit by multiplying instead of dividing, so no fraction is
    // lost; either the bytes or the rows reaching that share makes the history near its limit.
    return bytes * 10 >= limits.maxFileSize * HistoryCsvNearLimitTenths ||
           qint64(rows) * 10 >= qint64(limits.maxRows) * HistoryCsvNearLimitTenths;
}

const QStringList &HistoryCsvColumns()
{
    // Built once on first use and shared by every call; the order is the stored column order of
    // the header.
    static const QStringList names{
        QStringLiteral("CHECKED"),  QStringLiteral("NAME"),     QStringLiteral("T"),
        QStringLiteral("R"),        QStringLiteral("REFT"),     QStringLiteral("REFR"),
        QStringLiteral("TIME"),     QStringLiteral("DTMAX"),    QStringLiteral("Z"),
        QStringLiteral("IM"),       QStringLiteral("CORR"),     QStringLiteral("POLARITY"),
        QStringLiteral("DT"),       QStringLiteral("COMMENTS"), QStringLiteral("DEVICEID"),
        QStringLiteral("DEVICENUM")};
    return names;
}

QString MoveHistoryFileAside(const QString &path, const QString &stem)
{
    const QByteArray from = QFile::encodeName(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    // The numbers tried run from 1 to MaxTries; past "<stem> (100).csv" the move gives up.
    constexpr int MaxTries = 100;
    int error = 0;
    for (int n = 1; n <= MaxTries; ++n) {
        const QString target = folder.filePath(stem + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) +
                                               QStringLiteral(".csv"));
        const QByteArray to = QFile::encodeName(target);
        // A taken name makes the rename fail rather than replace that file.
        if (RenameWithoutReplacing(from, to))
            return target;
        // errno is read at once, before another call can change it; only EEXIST goes on to the
        // next name.
        error = errno;
        if (error != EEXIST)
            break;
    }
    // After 100 taken names the message gives the EEXIST text; otherwise it gives the error that
    // stopped the loop.
    throw FileError(QStringLiteral("Cannot move %1 aside: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                        .toStdString());
}

} // namespace varnis
