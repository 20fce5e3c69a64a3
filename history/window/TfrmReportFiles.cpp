// The history window's file work: loading and saving on a worker thread behind a progress dialog, the
// warning near the files' limits and the dated file that keeps the rows when "Auto Save" is on.
#include "history/window/TfrmReport.h"

#include "core/Errors.h"
#include "history/data/HistoryCsv.h"
#include "history/data/HistoryFileName.h"
#include "ui/BackgroundWork.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace varnis
{

namespace
{

// What the operator can do when the history is too large for one file.
const QString TooLargeAdvice = QStringLiteral(
    " The rows stay in the window.\n\nStart a new history: keep these rows with \"Save As...\" (a history "
    "too large for one file is saved there in parts, each of which loads again), then choose \"New\".");

} // namespace

void TfrmReport::runFileWork(const QString &text, const std::function<void(const HistoryCsvProgress &)> &work)
{
    BackgroundWorkOptions options;
    options.title = windowTitle();
    options.text = text;
    options.delayMs = m_context.fileProgressDelayMs;
    RunBackgroundWork(this, options, [&](WorkProgress &progress) {
        work([&progress](qint64 done, qint64 total) { progress.report(done, total); });
    });
}

TfrmReport::TableWritten TfrmReport::writeTable(const QString &path, TableFile how)
{
    mem.post();
    if (m_fileWork != FileWork::None)
        throw FileError(QStringLiteral("Cannot save %1: a history file is being loaded or saved; try again "
                                       "when it has ended.")
                            .arg(path)
                            .toStdString());
    // The rows as they are now: a row that a measurement appends meanwhile goes into the table's own copy,
    // and counts up its revision past the one this save holds.
    const QList<HistoryRecord> rows = mem.rows();
    TableWritten result{{path}, mem.revision()};
    HistoryCsvWritten written;
    m_fileWork = FileWork::Saving;
    try {
        runFileWork(QStringLiteral("Saving %1").arg(path), [&](const HistoryCsvProgress &progress) {
            if (m_context.beforeFileWrite)
                m_context.beforeFileWrite(path);
            switch (how) {
            case TableFile::Replace:
                written = SaveHistoryCsv(path, rows, m_context.decimalSep, m_context.codePage,
                                         m_context.fileLimits, progress);
                break;
            case TableFile::Parts:
            case TableFile::NewParts:
                result.files = SaveHistoryCsvParts(path, rows, m_context.decimalSep, m_context.codePage,
                                                   m_context.fileLimits, progress, how == TableFile::Parts);
                break;
            case TableFile::Dated:
                result.files = {SaveDatedHistoryCsv(path, rows, m_context.decimalSep, m_context.codePage,
                                                    m_context.fileLimits, progress)};
                break;
            }
        });
    } catch (const HistoryTooLargeError &e) {
        m_fileWork = FileWork::None;
        fileWorkEnded();
        throw FileError(QString::fromUtf8(e.what()).append(TooLargeAdvice).toStdString());
    } catch (...) {
        m_fileWork = FileWork::None;
        fileWorkEnded();
        throw;
    }
    m_fileWork = FileWork::None;
    if (how != TableFile::Dated && !result.files.isEmpty())
        Status->setText(result.files.join(QStringLiteral(", ")) + QStringLiteral(" (successfully saved)"));
    fileWorkEnded();
    if (how == TableFile::Replace)
        warnNearLimit(path, written.bytes, written.rows);
    return result;
}

quint64 TfrmReport::loadTable(const QString &path)
{
    if (m_fileWork != FileWork::None)
        throw FileError(QStringLiteral("Cannot load %1: a history file is being loaded or saved; try again "
                                       "when it has ended.")
                            .arg(path)
                            .toStdString());
    QList<HistoryRecord> rows;
    m_fileWork = FileWork::Loading;
    try {
        runFileWork(QStringLiteral("Loading %1").arg(path), [&](const HistoryCsvProgress &progress) {
            rows = LoadHistoryCsv(path, m_context.decimalSep, m_context.codePage, m_context.fileLimits,
                                  progress);
        });
    } catch (...) {
        m_fileWork = FileWork::None;
        fileWorkEnded();
        throw;
    }
    m_fileWork = FileWork::None;
    const qsizetype count = rows.size();
    mem.replaceStoredRows(std::move(rows));
    const quint64 loaded = mem.revision();
    fileWorkEnded();
    warnNearLimit(path, QFileInfo(path).size(), count);
    return loaded;
}

void TfrmReport::fileWorkEnded()
{
    // Measurements that ended during a load follow the rows it brought; a save asked for during the work
    // runs once it is over.
    const QList<HistoryRecord> arrived = std::exchange(m_rowsArrivedWhileLoading, {});
    for (const HistoryRecord &row : arrived)
        mem.append(row);
    if (std::exchange(m_saveAgain, false))
        QTimer::singleShot(0, this, [this] {
            // Not when a save since has put every row in a file that stays (the close's dated file): the
            // working file would come back after the close has removed it.
            if (!isSaved())
                save();
        });
    if (std::exchange(m_keepAgain, false))
        QTimer::singleShot(0, this, [this] {
            if (!isSaved()) // likewise
                keepWorkingFile();
        });
}

void TfrmReport::warnNearLimit(const QString &path, qint64 bytes, qsizetype rows)
{
    if (m_warnedNearLimit || !HistoryCsvNearLimit(bytes, rows, m_context.fileLimits))
        return;
    m_warnedNearLimit = true;
    const HistoryCsvLimits &limits = m_context.fileLimits;
    dialogs().messageBox(
        QStringLiteral("%1 holds %2 rows in %3 MB: a history file may hold at most %4 rows and %5 MB, and a "
                       "save past that is refused.\n\nStart a new history soon: keep this one with \"Save "
                       "As...\", then choose \"New\".")
            .arg(path)
            .arg(rows)
            .arg(QString::number(double(bytes) / (1024 * 1024), 'g', 4))
            .arg(limits.maxRows)
            .arg(QString::number(double(limits.maxFileSize) / (1024 * 1024), 'g', 4)),
        QStringLiteral("Warning."), MsgButtons::Ok, MsgIcon::Exclamation);
}

QString TfrmReport::WriteDatedFile()
{
    // A new file, never the working file: another copy of the program may have written the dated name of
    // the same second, and the rows then go beside it.
    const TableWritten written = writeTable(HistoryFileName(), TableFile::Dated);
    m_savedRevision = written.revision;
    return written.files.value(0);
}

} // namespace varnis
