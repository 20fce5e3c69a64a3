// Writing and reading history files.
#include "history/HistoryCsv.h"

#include "core/Numbers.h"
#include "core/SafeFile.h"
#include "history/HistoryTable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace varnis
{

namespace
{

enum Column {
    ColChecked,
    ColName,
    ColT,
    ColR,
    ColRefT,
    ColRefR,
    ColTime,
    ColDTmax,
    ColZ,
    ColIm,
    ColCorr,
    ColPolarity,
    ColDT,
    ColComments,
    ColDeviceID,
    ColDeviceNum,
    ColumnCount
};

const QChar Quote = QLatin1Char('"');
const QChar Semicolon = QLatin1Char(';');
const QChar CR = QLatin1Char('\r');
const QChar LF = QLatin1Char('\n');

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

void appendText(QString &out, const QString &text)
{
    const bool quoted =
        text.contains(Semicolon) || text.contains(CR) || text.contains(LF) || text.contains(Quote);
    if (!quoted) {
        out += text;
        return;
    }
    out += Quote;
    for (QChar c : text) {
        if (c == Quote)
            out += Quote;
        out += c;
    }
    out += Quote;
}

void appendNumber(QString &out, const std::optional<double> &value, QChar decimalSep)
{
    if (!value)
        return;
    if (decimalSep == Semicolon)
        out += Quote + GeneralFloatText(*value, decimalSep) + Quote;
    else
        out += GeneralFloatText(*value, decimalSep);
}

// One line of the file split into its fields, quotes kept; `length` counts every character of the line.
struct RawLine {
    QStringList fields;
    qsizetype length = 0;
};

// Splits the text into lines at CR, LF or CR LF outside double quotes and each line into fields at ";"
// outside them. Empty lines are left out. A line beyond the limits ends the reading.
QList<RawLine> splitLines(const QString &text)
{
    QList<RawLine> lines;
    RawLine line;
    QString field;
    bool inQuotes = false;
    const auto endField = [&] {
        line.fields.append(field);
        field.clear();
        if (line.fields.size() > HistoryCsvMaxFields)
            throw HistoryFormatError(QStringLiteral("line %1 holds more than %2 fields")
                                         .arg(lines.size() + 1)
                                         .arg(HistoryCsvMaxFields)
                                         .toStdString());
    };
    const auto endLine = [&] {
        if (line.length > 0) {
            endField();
            lines.append(std::move(line));
        }
        line = RawLine();
        field.clear();
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!inQuotes && (c == CR || c == LF)) {
            endLine();
            if (c == CR && i + 1 < size && text[i + 1] == LF)
                ++i;
            continue;
        }
        ++line.length;
        // The header may be one character longer than a data line; the exact test follows per line.
        if (line.length > HistoryCsvMaxLine)
            throw HistoryFormatError(QStringLiteral("line %1 is too long (%2 characters or more)")
                                         .arg(lines.size() + 1)
                                         .arg(HistoryCsvMaxLine)
                                         .toStdString());
        if (c == Quote)
            inQuotes = !inQuotes;
        if (c == Semicolon && !inQuotes)
            endField();
        else
            field += c;
    }
    endLine();
    return lines;
}

QString unquoted(const QString &field)
{
    if (field.size() >= 2 && field.startsWith(Quote) && field.endsWith(Quote)) {
        QString inner = field.mid(1, field.size() - 2);
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return inner;
    }
    return field;
}

// The column of each header field.
QList<int> matchHeader(const QStringList &fields)
{
    QList<int> columns;
    for (const QString &raw : fields) {
        QString name = unquoted(raw);
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            name.truncate(colon);
        while (name.endsWith(CR) || name.endsWith(LF))
            name.chop(1);
        if (name.isEmpty())
            throw HistoryFormatError("the header holds an empty column name");
        const QStringList &names = HistoryCsvColumns();
        const auto found = std::find_if(names.begin(), names.end(), [&](const QString &n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == names.end())
            throw HistoryFormatError(
                QStringLiteral("the header names an unknown column \"%1\"").arg(name).toStdString());
        columns.append(static_cast<int>(found - names.begin()));
    }
    return columns;
}

bool readChecked(const QString &field)
{
    if (field.isEmpty())
        return false; // no value: counted as not ticked
    const std::optional<int> value = TryParseInt(field);
    return value && *value != 0;
}

} // namespace

const QStringList &HistoryCsvColumns()
{
    static const QStringList names{
        QStringLiteral("CHECKED"),  QStringLiteral("NAME"),     QStringLiteral("T"),
        QStringLiteral("R"),        QStringLiteral("REFT"),     QStringLiteral("REFR"),
        QStringLiteral("TIME"),     QStringLiteral("DTMAX"),    QStringLiteral("Z"),
        QStringLiteral("IM"),       QStringLiteral("CORR"),     QStringLiteral("POLARITY"),
        QStringLiteral("DT"),       QStringLiteral("COMMENTS"), QStringLiteral("DEVICEID"),
        QStringLiteral("DEVICENUM")};
    return names;
}

QByteArray WriteHistoryCsv(const QList<HistoryRecord> &rows, QChar decimalSep, AnsiCodePage codePage)
{
    QString out = HistoryCsvColumns().join(Semicolon) + QStringLiteral("\r\n");
    out.reserve(out.size() + rows.size() * 120);
    for (const HistoryRecord &row : rows) {
        for (int column = 0; column < ColumnCount; ++column) {
            if (column > 0)
                out += Semicolon;
            if (column == ColChecked)
                out += row.Checked ? QLatin1Char('1') : QLatin1Char('0');
            else if (auto number = numberColumn(column))
                appendNumber(out, row.*number, decimalSep);
            else if (auto text = textColumn(column))
                appendText(out, row.*text);
            else if (column == ColDT && row.DT.isValid())
                out += row.DT.toString(QStringLiteral("yyyy-MM-dd"));
        }
        out += QStringLiteral("\r\n");
    }
    return ToAnsi(out, codePage);
}

std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep)
{
    const QChar sep =
        field.contains(QLatin1Char('.')) && !field.contains(decimalSep) ? QLatin1Char('.') : decimalSep;
    QString kept;
    kept.reserve(field.size() + 1);
    for (QChar c : field)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
            c == QLatin1Char('-') || c == QLatin1Char('E') || c == QLatin1Char('e') || c == sep)
            kept += c;
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.endsWith(QLatin1Char('-')) || kept.endsWith(sep))
        kept += QLatin1Char('0');
    return TryParseReal(kept, sep);
}

QDate ReadHistoryDate(const QString &field)
{
    if (field.size() != 10)
        return {};
    const auto isSep = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('/'); };
    if (!isSep(field[4]) || !isSep(field[7]))
        return {};
    const auto number = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (field[i] < QLatin1Char('0') || field[i] > QLatin1Char('9'))
                return -1;
            v = v * 10 + field[i].digitValue();
        }
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 1900 || year > 3999 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    return QDate(year, month, day); // null when the day is past the month's end
}

QList<HistoryRecord> ReadHistoryCsv(const QByteArray &bytes, QChar decimalSep, AnsiCodePage codePage)
{
    // Line 1 of more than three bytes starting with the UTF-8 BOM makes the whole file UTF-8.
    qsizetype firstLineEnd = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    if (cr >= 0 && (firstLineEnd < 0 || cr < firstLineEnd))
        firstLineEnd = cr;
    if (firstLineEnd < 0)
        firstLineEnd = bytes.size();
    QString text;
    if (firstLineEnd > 3 && bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    else
        text = FromAnsi(bytes, codePage);

    const QList<RawLine> lines = splitLines(text);
    QList<HistoryRecord> rows;
    if (lines.isEmpty())
        return rows;
    const QList<int> columns = matchHeader(lines[0].fields);
    rows.reserve(lines.size() - 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const RawLine &line = lines[i];
        if (line.length >= HistoryCsvMaxLine)
            throw HistoryFormatError(QStringLiteral("line %1 is too long (%2 characters or more)")
                                         .arg(i + 1)
                                         .arg(HistoryCsvMaxLine)
                                         .toStdString());
        std::array<QString, ColumnCount> values;
        const qsizetype count = std::min(line.fields.size(), columns.size());
        for (qsizetype f = 0; f < count; ++f)
            values[columns[f]] = unquoted(line.fields[f]);
        HistoryRecord row;
        row.Checked = readChecked(values[ColChecked]);
        for (int column = 0; column < ColumnCount; ++column) {
            if (auto number = numberColumn(column))
                row.*number = ReadHistoryDouble(values[column], decimalSep);
            else if (auto textMember = textColumn(column))
                row.*textMember = values[column];
        }
        row.DT = ReadHistoryDate(values[ColDT]);
        rows.append(StoredRecord(std::move(row), codePage));
    }
    return rows;
}

void SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                    AnsiCodePage codePage)
{
    QDir().mkpath(QFileInfo(path).absolutePath()); // a folder that cannot be made fails the write below
    WriteFileAtomically(path, WriteHistoryCsv(rows, decimalSep, codePage));
}

QList<HistoryRecord> LoadHistoryCsv(const QString &path, QChar decimalSep, AnsiCodePage codePage)
{
    const QByteArray bytes = ReadWholeFile(path);
    try {
        return ReadHistoryCsv(bytes, decimalSep, codePage);
    } catch (const HistoryFormatError &e) {
        throw FileError(
            QStringLiteral("Cannot load %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
}

} // namespace varnis
