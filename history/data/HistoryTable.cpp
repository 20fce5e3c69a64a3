// The history table's rows, current row and pending edit.
#include "history/data/HistoryTable.h"

#include <algorithm>

namespace varnis
{

QString StoredText(const QString &text, int size, AnsiCodePage codePage)
{
    // Text the code page holds as it is keeps its characters, one byte each: only its length matters, and
    // a text already stored comes back shared, not copied.
    if (IsAnsiRepresentable(text, codePage))
        return text.size() > size ? text.left(size) : text;
    // Otherwise the code page replaces the characters it lacks, and the cut is made on the bytes,
    // at `size` of them.
    return FromAnsi(ToAnsi(text, codePage).left(size), codePage);
}

HistoryRecord StoredRecord(HistoryRecord row, AnsiCodePage codePage)
{
    // Each of the five text columns is cut to its own size; the numbers, the date and the tick are
    // kept as they are.
    row.Name = StoredText(row.Name, NameSize, codePage);
    row.Polarity = StoredText(row.Polarity, PolaritySize, codePage);
    row.Comments = StoredText(row.Comments, CommentsSize, codePage);
    row.DeviceID = StoredText(row.DeviceID, DeviceIdSize, codePage);
    row.DeviceNum = StoredText(row.DeviceNum, DeviceNumSize, codePage);
    return row;
}

HistoryTable::HistoryTable(AnsiCodePage codePage, QObject *parent) : QObject(parent), m_codePage(codePage) {}

void HistoryTable::open()
{
    // Opening a table that is already open emits no second reset.
    if (m_open)
        return;
    m_open = true;
    emit reset();
}

void HistoryTable::close()
{
    // The pending edit is dropped, not posted, because its row is about to go.
    cancel();
    m_open = false;
    m_rows.clear();
    ++m_revision;
    m_current = -1;
    emit reset();
    emit currentRowChanged(m_current);
}

void HistoryTable::setCurrentRow(int row)
{
    // Clamped into the rows. With three rows, 7 becomes 2 and -5 becomes 0; with no rows, any
    // value becomes -1.
    if (m_rows.isEmpty())
        row = -1;
    else
        row = std::clamp(row, 0, rowCount() - 1);
    if (row == m_current)
        return;
    // An edit of another row is posted before the current row moves; an edit of the new current
    // row stays pending.
    if (isEditing() && m_editRow != row)
        post();
    m_current = row;
    emit currentRowChanged(m_current);
}

void HistoryTable::append(const HistoryRecord &row)
{
    // Posted before the row is added, so that the edit lands in the row it was made on.
    post();
    open();
    m_rows.append(StoredRecord(row, m_codePage));
    ++m_revision;
    emit rowsAppended(rowCount() - 1, rowCount() - 1);
    m_current = rowCount() - 1;
    emit currentRowChanged(m_current);
}

void HistoryTable::replaceRows(const QList<HistoryRecord> &rows)
{
    // Copies the list so that the moving overload can convert the copy in place.
    replaceRows(QList<HistoryRecord>(rows));
}

void HistoryTable::replaceRows(QList<HistoryRecord> &&rows)
{
    for (HistoryRecord &r : rows)
        r = StoredRecord(std::move(r), m_codePage);
    replaceStoredRows(std::move(rows));
}

void HistoryTable::replaceStoredRows(QList<HistoryRecord> &&rows)
{
    // Any pending edit belongs to the old rows, so it is discarded rather than posted.
    cancel();
    m_open = false;
    m_rows = std::move(rows);
    ++m_revision;
    m_open = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
    emit reset();
    emit currentRowChanged(m_current);
}

void HistoryTable::setRow(int row, const HistoryRecord &record)
{
    if (row < 0 || row >= rowCount())
        return;
    // A row replaced while it is being edited loses its pending copy, so `displayedRow` shows the
    // new record.
    if (m_editRow == row)
        cancel();
    m_rows[row] = StoredRecord(record, m_codePage);
    emit rowsChanged(row, row);
}

HistoryRecord &HistoryTable::edit(int row)
{
    Q_ASSERT(row >= 0 && row < rowCount());
    // A second `edit` of the same row keeps the copy already changed; starting on another row
    // posts the first.
    if (m_editRow != row) {
        post();
        m_editRow = row;
        m_editBuffer = m_rows[row];
    }
    return m_editBuffer;
}

const HistoryRecord &HistoryTable::displayedRow(int row) const
{
    // The caller must give a row in range; only the edited row reads from the copy.
    return row == m_editRow ? m_editBuffer : m_rows[row];
}

void HistoryTable::post()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    // Cleared before `setRow`. Otherwise `setRow` would see the edited row and cancel, dropping
    // the copy it is meant to store.
    m_editRow = -1;
    setRow(row, m_editBuffer);
}

void HistoryTable::cancel()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    m_editRow = -1;
    // Views redraw the row from its stored record, which the edit never touched.
    emit rowsChanged(row, row);
}

void HistoryTable::stampRows(const QDate &date, const QString &comments,
                             const std::optional<QString> &deviceId)
{
    // Posting first means the stamp also covers a row that was being edited.
    post();
    if (m_rows.isEmpty())
        return;
    // Converted once and shared by every row. The revision does not change, because no row comes
    // or goes.
    const QString storedComments = StoredText(comments, CommentsSize, m_codePage);
    const std::optional<QString> storedDeviceId =
        deviceId ? std::optional(StoredText(*deviceId, DeviceIdSize, m_codePage)) : std::nullopt;
    for (HistoryRecord &r : m_rows) {
        r.DT = date;
        r.Comments = storedComments;
        if (storedDeviceId)
            r.DeviceID = *storedDeviceId;
    }
    emit rowsChanged(0, rowCount() - 1);
}

int HistoryTable::checkedCount() const
{
    int k = 0;
    for (const HistoryRecord &r : m_rows)
        k += IsCheck(r);
    return k;
}

int HistoryTable::namedCount() const
{
    int n = 0;
    for (const HistoryRecord &r : m_rows)
        n += r.Name.isEmpty() ? 0 : 1;
    return n;
}

int HistoryTable::firstCheckedRow() const
{
    if (m_rows.isEmpty())
        return -1;
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[i].Checked)
            return i;
    // When no row is ticked, the first row is given.
    return 0;
}

} // namespace varnis
