// The history table: the measurement rows in order, a current row, open or closed, and one pending edit.
//
// Texts are kept as the 8-bit ANSI files hold them: a character the code page lacks is replaced and a
// text longer than its column is cut, both when a row is stored. The table never reads or writes a file
// by itself.
#pragma once

#include "core/AnsiText.h"
#include "core/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <optional>

namespace varnis
{

// Column sizes of the text columns, in 8-bit characters.
inline constexpr int NameSize = 20;
inline constexpr int PolaritySize = 8;
inline constexpr int CommentsSize = 255;
inline constexpr int DeviceIdSize = 50;
inline constexpr int DeviceNumSize = 80;

// The text as a column of `size` characters holds it in the code page.
QString StoredText(const QString &text, int size, AnsiCodePage codePage);
// The record with every text column stored (replaced and cut).
HistoryRecord StoredRecord(HistoryRecord row, AnsiCodePage codePage);

// The calculated column: 1 for a ticked row, else 0.
inline int IsCheck(const HistoryRecord &row)
{
    return row.Checked ? 1 : 0;
}

class HistoryTable : public QObject
{
    Q_OBJECT
public:
    explicit HistoryTable(AnsiCodePage codePage = SystemAnsiCodePage(), QObject *parent = nullptr);

    AnsiCodePage codePage() const { return m_codePage; }
    bool isOpen() const { return m_open; }
    // Opening an open table does nothing; closing empties it.
    void open();
    void close();

    const QList<HistoryRecord> &rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // Counted up each time rows come, go or are replaced (append, replace, close): a save that records
    // the revision of the rows it wrote tells whether a row has come since. Edits of a row's fields, the
    // tick and the stamp do not count.
    quint64 revision() const { return m_revision; }

    // -1 while the table holds no rows.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    // Opens the table when closed, appends the row (stored) and makes it the current one. Posts a pending
    // edit first.
    void append(const HistoryRecord &row);
    // Closes the table, takes these rows (stored) and opens it again; the first row becomes current.
    void replaceRows(const QList<HistoryRecord> &rows);
    // The same, taking the list over: a large history is not held twice.
    void replaceRows(QList<HistoryRecord> &&rows);
    // The same for rows whose texts are stored already, as the file reader gives them: nothing is
    // converted again, so that taking a large history over is quick.
    void replaceStoredRows(QList<HistoryRecord> &&rows);
    // Replaces one row at once (stored), as an edit posted straight away.
    void setRow(int row, const HistoryRecord &record);

    // Edit state: one row's changed copy that the table takes over when it is posted.
    bool isEditing() const { return m_editRow >= 0; }
    int editRow() const { return m_editRow; }
    // Starts editing the row (posting an edit of another row first) and returns the copy to change.
    HistoryRecord &edit(int row);
    // The row as shown: the pending copy while that row is edited.
    const HistoryRecord &displayedRow(int row) const;
    void post();
    void cancel();

    // Sets the report date, comment and device ID of every row, posting a pending edit first; the current
    // row stays where it is. Without a device ID each row keeps its own.
    void stampRows(const QDate &date, const QString &comments, const std::optional<QString> &deviceId);

    // Footer sums: k, the ticked rows, and n, the rows with a name.
    int checkedCount() const;
    int namedCount() const;
    // Index of the first ticked row, or 0 (the first row); -1 while empty.
    int firstCheckedRow() const;

signals:
    void reset(); // rows replaced, emptied, opened or closed
    void rowsAppended(int first, int last);
    void rowsChanged(int first, int last); // edited (shown value), posted or stamped
    void currentRowChanged(int row);

private:
    AnsiCodePage m_codePage;
    bool m_open = false;
    QList<HistoryRecord> m_rows;
    int m_current = -1;
    quint64 m_revision = 0;
    int m_editRow = -1;
    HistoryRecord m_editBuffer;
};

} // namespace varnis
