// The history window's working file beyond Auto Save: written after every measurement whatever Auto Save
// says, so that a kill, a crash or a power cut loses no row, and the working files that other copies left
// when they ended without closing, taken up at the start.
#include "history/window/TfrmReport.h"

#include "core/Errors.h"
#include "core/SafeFile.h"
#include "history/data/AutoSaveClaim.h"
#include "history/data/HistoryCsv.h"

#include <QLabel>
#include <utility>

namespace varnis
{

void TfrmReport::WriteWorkingFile()
{
    if (AutoSaveFile.isEmpty())
        throw FileError(QStringLiteral("Cannot keep the history in %1: it holds a history that could not be "
                                       "loaded nor moved aside. Keep the history with \"Save As...\".")
                            .arg(m_autoSaveClaim ? m_autoSaveClaim->path()
                                                 : m_context.HistoryDir + QStringLiteral("/autosave.csv"))
                            .toStdString());
    const QString shown = Status->text();
    writeTable(AutoSaveFile, TableFile::Replace);
    Status->setText(shown);
}

void TfrmReport::keepWorkingFile()
{
    if (!KeepWorkingFile || AutoSaveFile.isEmpty())
        return; // told at the start
    if (m_fileWork != FileWork::None) {
        m_keepAgain = true;
        return;
    }
    try {
        WriteWorkingFile();
        m_workingFileFailing = false;
    } catch (const std::exception &e) {
        // Told once until a write succeeds again, not after every measurement: the operator asked for no
        // save, and the rows are still in the window.
        if (std::exchange(m_workingFileFailing, true))
            return;
        dialogs().messageBox(QString::fromUtf8(e.what()) +
                                 QStringLiteral("\n\nThe rows stay in the window, but a crash would lose "
                                                "those not saved: keep them with \"Save As...\"."),
                             QStringLiteral("Error."), MsgButtons::Ok, MsgIcon::Stop);
    }
}

void TfrmReport::takeUpLeftWorkingFiles()
{
    const QStringList left = m_autoSaveClaim->leftFiles();
    if (left.isEmpty())
        return;
    const auto releaseAll = [&] {
        for (const QString &path : left)
            m_autoSaveClaim->releaseLeftFile(path);
    };
    if (AutoSaveFile.isEmpty()) {
        releaseAll(); // nothing can hold their rows with this copy's: a later start takes them up
        return;
    }
    const bool wasOpen = mem.isOpen();
    const QList<HistoryRecord> own = mem.rows();
    QList<HistoryRecord> all = own;
    QStringList taken;
    QString problems;
    for (const QString &path : left) {
        try {
            loadTable(path);
            all.append(mem.rows());
            taken.append(path);
        } catch (const std::exception &e) {
            problems += QStringLiteral("\n\n%1\nThe file is left as it is.").arg(QString::fromUtf8(e.what()));
        }
    }
    // Their rows go into this copy's working file first; only a file whose rows are kept there goes, so a
    // kill on the way at worst brings rows twice, never loses them.
    const auto keepOwnRows = [&] {
        mem.replaceStoredRows(QList<HistoryRecord>(own));
        if (!wasOpen)
            mem.close();
    };
    if (taken.isEmpty()) {
        keepOwnRows();
    } else {
        mem.replaceStoredRows(QList<HistoryRecord>(all));
        try {
            WriteWorkingFile();
        } catch (const std::exception &e) {
            keepOwnRows();
            problems += QStringLiteral("\n\n%1\nThe rows of %2 are left there for a later start.")
                            .arg(QString::fromUtf8(e.what()), taken.join(QStringLiteral(", ")));
            taken.clear();
        }
    }
    for (const QString &path : std::as_const(taken)) {
        try {
            RemoveSavedFile(path);
        } catch (const std::exception &e) {
            problems += QStringLiteral("\n\n%1\nIts rows will come again at a later start.")
                            .arg(QString::fromUtf8(e.what()));
        }
    }
    releaseAll();
    if (!taken.isEmpty()) {
        if (own.isEmpty())
            takeFirstRowValues();
        setSaved(false);
    }
    const QString text =
        taken.isEmpty()
            ? QStringLiteral("Copies of Varnis2 that ended without closing left their history in %1.")
                  .arg(left.join(QStringLiteral(", ")))
            : QStringLiteral("%1 held the history of a copy of Varnis2 that ended without closing. This copy "
                             "takes it up: its rows follow this copy's and are kept in %2.")
                  .arg(taken.join(QStringLiteral(", ")), AutoSaveFile);
    dialogs().messageBox(text + problems, QStringLiteral("History"), MsgButtons::Ok,
                         problems.isEmpty() ? MsgIcon::Information : MsgIcon::Exclamation);
}

} // namespace varnis
