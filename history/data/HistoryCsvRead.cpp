// Reading history files: the header, the field readers and the streaming line reader.
#include "history/data/HistoryCsv.h"

#include "core/Numbers.h"
#include "history/data/HistoryCsvColumns.h"
#include "history/data/HistoryTable.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace varnis
{

using namespace detail;

namespace
{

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

bool readChecked(QStringView field)
{
    if (field.isEmpty())
        return false; // no value: counted as not ticked
    if (field.size() == 1 && (field[0] == QLatin1Char('0') || field[0] == QLatin1Char('1')))
        return field[0] == QLatin1Char('1');
    const std::optional<int> value = TryParseInt(field.toString());
    return value && *value != 0;
}

// Dash and minus signs that texts from elsewhere put for a minus: the en dash of the code pages, U+2212.
bool isDash(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0xFE58 || u == 0xFE63 || u == 0xFF0D;
}

// A blank (kept as one ' ') may only group the digits before the separator in threes, "1 234 567,5", or
// follow the sign: "24 3" and "24.3 25.1" are not one number.
bool blanksGroupInThrees(std::string_view kept)
{
    size_t i = 0;
    if (i < kept.size() && (kept[i] == '+' || kept[i] == '-')) {
        ++i;
        if (i < kept.size() && kept[i] == ' ')
            ++i;
    }
    size_t run = 0;
    bool grouped = false;
    for (; i < kept.size(); ++i) {
        if (kept[i] >= '0' && kept[i] <= '9') {
            ++run;
        } else if (kept[i] == ' ') {
            if (run == 0 || (grouped ? run != 3 : run > 3))
                return false;
            grouped = true;
            run = 0;
        } else {
            break;
        }
    }
    if (grouped && run != 3)
        return false;
    return kept.find(' ', i) == std::string_view::npos;
}

// `kept` is scratch space, reused from field to field. Characters other than the number's own are dropped
// first, as the format has it; but a dropped character between two that are kept (the "x" of "2.05x12", a
// decimal separator that is not the reader's) would join pieces into a wrong number, and sets `refused`
// instead. Blanks, and anything before or after the number ("12 mA", "INF"), stay harmless. A field with a
// single "," and neither the user's separator nor a "." is a decimal comma: the files hold no grouping, so
// one written where the separator is "," reads right everywhere, as one written with "." does.
//
// A field that holds a digit reads as one number or sets `refused`: "2.05.12", "1e", "5-", "--5", "1e999"
// would otherwise read as no value, and their text would be gone at the next save. Texts without a digit
// ("INF", "NAN", "-INF", which the writer puts for non-finite values) read as the format has it.
std::optional<double> readDouble(QStringView field, QChar decimalSep, std::string &kept, bool &refused)
{
    refused = false;
    const QChar dot = QLatin1Char('.');
    const QChar comma = QLatin1Char(',');
    QChar sep = decimalSep;
    if (!field.contains(decimalSep)) {
        if (field.contains(dot))
            sep = dot;
        else if (field.count(comma) == 1)
            sep = comma;
    }
    kept.clear();
    bool dropped = false;
    bool blank = false;
    bool digits = false;
    for (QChar c : field) {
        char k = 0;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            k = char(c.unicode());
            digits = true;
        } else if (c == sep) {
            k = '.';
        } else if (c == QLatin1Char('+') || c == QLatin1Char('E') || c == QLatin1Char('e')) {
            k = char(c.unicode());
        } else if (c == QLatin1Char('-') || isDash(c)) {
            k = '-';
        }
        if (k) {
            if (dropped) {
                refused = true;
                return std::nullopt;
            }
            if (blank)
                kept += ' ';
            blank = false;
            kept += k;
        } else if (!kept.empty()) {
            if (c.isSpace())
                blank = true;
            else
                dropped = true;
        }
    }
    if (kept.empty())
        return std::nullopt;
    const auto noNumber = [&] {
        refused = digits;
        return std::nullopt;
    };
    if (!blanksGroupInThrees(kept))
        return noNumber();
    std::erase(kept, ' ');
    if (kept.back() == '-' || kept.back() == '.')
        kept += '0';
    // Nearly every number of a history converts straight away; the general rule decides the rest (a
    // leading "+", a value too large or too small for a double).
    const bool plus = kept[0] == '+';
    if (!plus || (kept.size() > 1 && kept[1] != '+' && kept[1] != '-')) {
        const char *const begin = kept.data() + (plus ? 1 : 0);
        const char *const end = kept.data() + kept.size();
        double value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && stop == end)
            return value;
    }
    if (const auto value = TryParseReal(QString::fromLatin1(kept.data(), qsizetype(kept.size())), dot))
        return value;
    return noNumber();
}

QDate readDate(QStringView field)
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

int columnSize(int column)
{
    switch (column) {
    case ColName:
        return NameSize;
    case ColPolarity:
        return PolaritySize;
    case ColComments:
        return CommentsSize;
    case ColDeviceID:
        return DeviceIdSize;
    default:
        return DeviceNumSize;
    }
}

HistoryFormatError tooLong(qsizetype line)
{
    return HistoryFormatError(QStringLiteral("line %1 is too long (%2 characters or more)")
                                  .arg(line)
                                  .arg(HistoryCsvMaxLine)
                                  .toStdString());
}

HistoryFormatError notANumber(qsizetype line, int column, QStringView field)
{
    return HistoryFormatError(QStringLiteral("line %1, field %2: \"%3\" is not a number")
                                  .arg(line)
                                  .arg(HistoryCsvColumns()[column], field.toString())
                                  .toStdString());
}

// Reads a history's bytes as they come, in pieces of any size. Lines end at CR or LF outside double
// quotes (a CR LF makes an empty line, and empty lines are left out); each line is decoded and split into
// fields on its own, so only one line's bytes are held at a time. The quotes and line breaks are the same
// bytes in the code pages and in UTF-8, so the lines can be found before the text is decoded.
//
// Counting only, it finds the lines and checks their limits; the rows are then read into a list reserved
// to their count, so the list never grows by copying.
class HistoryCsvStream
{
public:
    HistoryCsvStream(QChar decimalSep, AnsiCodePage codePage, qsizetype maxRows, bool countOnly)
        : m_decimalSep(decimalSep), m_codePage(codePage), m_maxRows(maxRows), m_countOnly(countOnly)
    {
    }

    void reserveRows(qsizetype rows) { m_rows.reserve(rows); }

    void feed(QByteArrayView bytes)
    {
        if (m_started) {
            scan(bytes);
            return;
        }
        // The encoding waits for the first four bytes: a BOM that begins a line 1 of more than three bytes.
        m_head.append(bytes);
        if (m_head.size() >= 4)
            start();
    }

    void finish()
    {
        if (!m_started)
            start();
        endLine(m_line);
        m_line.resize(0);
    }

    // The lines that are not empty, the header included.
    qsizetype lineCount() const { return m_lines; }
    QList<HistoryRecord> takeRows() { return std::move(m_rows); }

private:
    // One text column's values already seen, each kept once: the rows of a history mostly repeat their
    // name, polarity, comment and device ID, and share the stored text then.
    struct TextCache {
        QString lastRaw, lastStored;
        QHash<QString, QString> stored;
    };
    static constexpr qsizetype MaxCachedTexts = 1024;

    void start()
    {
        m_started = true;
        const bool bom =
            m_head.startsWith("\xEF\xBB\xBF") && m_head.size() >= 4 && m_head[3] != '\r' && m_head[3] != '\n';
        m_utf8 = bom;
        // Beyond this many bytes a line is too long whatever they decode to (a character takes at most
        // four bytes in UTF-8, one in a code page).
        m_byteCap = m_utf8 ? 4 * (HistoryCsvMaxLine + 1) : HistoryCsvMaxLine;
        const QByteArray head = std::move(m_head);
        scan(QByteArrayView(head).sliced(bom ? 3 : 0));
    }

    void scan(QByteArrayView bytes)
    {
        const char *p = bytes.data();
        const char *const end = p + bytes.size();
        const char *from = p;
        while ((p = nextSpecial(p, end)) != end) {
            if (*p == '"') {
                m_inQuotes = !m_inQuotes;
            } else if (!m_inQuotes) {
                // A line inside this piece is read where it lies; one begun in an earlier piece is joined.
                if (m_line.isEmpty()) {
                    checkLength(p - from);
                    endLine(QByteArrayView(from, p - from));
                } else {
                    append(from, p);
                    endLine(m_line);
                    m_line.resize(0);
                }
                from = p + 1;
            }
            ++p;
        }
        append(from, end);
    }

    // The first double quote, CR or LF from `p` on, or `end`; eight bytes at a time where none is near.
    static const char *nextSpecial(const char *p, const char *end)
    {
        constexpr quint64 Ones = 0x0101010101010101ULL;
        constexpr quint64 Highs = 0x8080808080808080ULL;
        const auto hasZeroByte = [](quint64 x) { return (x - Ones) & ~x & Highs; };
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (hasZeroByte(word ^ (Ones * '"')) | hasZeroByte(word ^ (Ones * '\r')) |
                hasZeroByte(word ^ (Ones * '\n')))
                break;
            p += 8;
        }
        while (p < end && *p != '"' && *p != '\r' && *p != '\n')
            ++p;
        return p;
    }

    void checkLength(qsizetype bytes) const
    {
        if (bytes > m_byteCap)
            throw tooLong(m_lines + 1);
    }

    void append(const char *from, const char *to)
    {
        if (from == to)
            return;
        checkLength(m_line.size() + (to - from));
        m_line.append(from, to - from);
    }

    void endLine(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        ++m_lines;
        if (m_lines - 1 > m_maxRows)
            throw HistoryFormatError(QStringLiteral("the file holds more than %1 rows, the most a history "
                                                    "file may hold")
                                         .arg(m_maxRows)
                                         .toStdString());
        if (!m_countOnly)
            readLine(bytes);
    }

    void readLine(QByteArrayView bytes)
    {
        const bool header = m_lines == 1;
        QString &text = m_text;
        if (!m_utf8) {
            decodeAnsi(bytes);
        } else if (header) {
            text = QString::fromUtf8(bytes); // a second BOM at the file's start goes as well
            if (text.isEmpty()) {
                --m_lines; // that BOM was all the line held
                return;
            }
        } else {
            text = m_utf8Decoder(bytes); // a BOM that starts a later line is a character of it
        }
        // The header may hold HistoryCsvMaxLine characters, a data line one less.
        if (text.size() > HistoryCsvMaxLine || (!header && text.size() >= HistoryCsvMaxLine))
            throw tooLong(m_lines);

        std::array<QStringView, HistoryCsvMaxFields> &fields = m_fields;
        qsizetype count = 0;
        const auto endField = [&](qsizetype from, qsizetype to) {
            if (count == HistoryCsvMaxFields)
                throw HistoryFormatError(QStringLiteral("line %1 holds more than %2 fields")
                                             .arg(m_lines)
                                             .arg(HistoryCsvMaxFields)
                                             .toStdString());
            fields[count++] = QStringView(text).sliced(from, to - from);
        };
        bool inQuotes = false;
        qsizetype from = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == Quote)
                inQuotes = !inQuotes;
            else if (c == Semicolon && !inQuotes) {
                endField(from, i);
                from = i + 1;
            }
        }
        endField(from, text.size());

        if (header) {
            QStringList names;
            for (qsizetype f = 0; f < count; ++f)
                names.append(fields[f].toString());
            m_columns = matchHeader(names);
            return;
        }
        // More fields than the header names (an unquoted ";" in a text) would shift every later column.
        if (count > m_columns.size())
            throw HistoryFormatError(QStringLiteral("line %1 holds %2 fields, more than the %3 of the header")
                                         .arg(m_lines)
                                         .arg(count)
                                         .arg(m_columns.size())
                                         .toStdString());
        std::array<QStringView, ColumnCount> values;
        for (qsizetype f = 0; f < count; ++f)
            values[m_columns[f]] = fields[f];

        HistoryRecord row;
        QString scratch;
        row.Checked = readChecked(unquotedView(values[ColChecked], scratch));
        for (int column = 0; column < ColumnCount; ++column) {
            if (auto number = numberColumn(column)) {
                const QStringView field = unquotedView(values[column], scratch);
                bool refused = false;
                row.*number = readDouble(field, m_decimalSep, m_kept, refused);
                if (refused)
                    throw notANumber(m_lines, column, field);
            } else if (auto textMember = textColumn(column)) {
                row.*textMember = storedText(column, unquotedView(values[column], scratch));
            }
        }
        row.DT = readDate(unquotedView(values[ColDT], scratch));
        m_rows.append(std::move(row));
    }

    // Into m_text, reusing its space: plain ASCII, the most of any history, is the same in every code page.
    void decodeAnsi(QByteArrayView bytes)
    {
        m_text.resize(bytes.size());
        char16_t *out = reinterpret_cast<char16_t *>(m_text.data());
        unsigned char high = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            high |= b;
            out[i] = b;
        }
        if (high >= 0x80)
            m_text = FromAnsi(bytes, m_codePage);
    }

    // The field without its enclosing quotes, doubled quotes made single (in `scratch` when it has any).
    static QStringView unquotedView(QStringView field, QString &scratch)
    {
        if (field.size() < 2 || field.front() != Quote || field.back() != Quote)
            return field;
        const QStringView inner = field.sliced(1, field.size() - 2);
        if (!inner.contains(Quote))
            return inner;
        scratch = inner.toString();
        scratch.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return scratch;
    }

    QString storedText(int column, QStringView raw)
    {
        TextCache &cache = m_texts[column];
        if (raw == cache.lastRaw)
            return cache.lastStored;
        QString key = raw.toString();
        auto found = cache.stored.constFind(key);
        QString stored =
            found != cache.stored.constEnd() ? *found : StoredText(key, columnSize(column), m_codePage);
        if (found == cache.stored.constEnd() && cache.stored.size() < MaxCachedTexts)
            cache.stored.insert(key, stored);
        cache.lastRaw = std::move(key);
        cache.lastStored = stored;
        return stored;
    }

    const QChar m_decimalSep;
    const AnsiCodePage m_codePage;
    const qsizetype m_maxRows;
    const bool m_countOnly;
    bool m_started = false;
    bool m_utf8 = false;
    bool m_inQuotes = false;
    qsizetype m_byteCap = HistoryCsvMaxLine;
    QByteArray m_head;
    QByteArray m_line;
    qsizetype m_lines = 0;
    QList<int> m_columns;
    QList<HistoryRecord> m_rows;
    std::array<TextCache, ColumnCount> m_texts;
    std::string m_kept;
    QString m_text;                                        // the line being read
    std::array<QStringView, HistoryCsvMaxFields> m_fields; // its fields
    QStringDecoder m_utf8Decoder{QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// Reads the source twice: counting its rows, then reading them into a list of that size. The source is
// told which pass it feeds (0 counting, 1 reading).
template <typename Source>
QList<HistoryRecord> readCounted(const Source &source, QChar decimalSep, AnsiCodePage codePage,
                                 qsizetype maxRows)
{
    HistoryCsvStream counter(decimalSep, codePage, maxRows, true);
    source(counter, 0);
    counter.finish();
    HistoryCsvStream reader(decimalSep, codePage, maxRows, false);
    reader.reserveRows(std::max<qsizetype>(counter.lineCount() - 1, 0));
    source(reader, 1);
    reader.finish();
    return reader.takeRows();
}

} // namespace

std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep)
{
    std::string kept;
    bool refused = false;
    const std::optional<double> value = readDouble(field, decimalSep, kept, refused);
    if (refused)
        throw HistoryFormatError(QStringLiteral("\"%1\" is not a number").arg(field).toStdString());
    return value;
}

QDate ReadHistoryDate(const QString &field)
{
    return readDate(field);
}

QList<HistoryRecord> ReadHistoryCsv(const QByteArray &bytes, QChar decimalSep, AnsiCodePage codePage)
{
    return readCounted([&](HistoryCsvStream &stream, int) { stream.feed(bytes); }, decimalSep, codePage,
                       HistoryCsvMaxRows);
}

QList<HistoryRecord> ReadHistoryCsv(QIODevice &device, QChar decimalSep, AnsiCodePage codePage,
                                    qint64 chunkSize, const HistoryCsvLimits &limits,
                                    const HistoryCsvProgress &progress)
{
    // The counting pass takes a small part of the time; the progress weighs it so.
    constexpr qint64 CountWeight = 1, ReadWeight = 4;
    const qint64 size = std::max<qint64>(device.size(), 1);
    const auto *file = qobject_cast<const QFile *>(&device);
    const QString name = file ? file->fileName() : QStringLiteral("the history");
    const auto readError = [&] {
        return FileError(QStringLiteral("Cannot read %1: %2").arg(name, device.errorString()).toStdString());
    };
    QByteArray chunk(std::max<qint64>(chunkSize, 1), Qt::Uninitialized);
    return readCounted(
        [&](HistoryCsvStream &stream, int pass) {
            if (!device.seek(0))
                throw readError();
            qint64 done = 0;
            for (;;) {
                const qint64 n = device.read(chunk.data(), chunk.size());
                if (n < 0)
                    throw readError();
                if (n == 0)
                    break;
                stream.feed(QByteArrayView(chunk.constData(), n));
                done = std::min(done + n, size);
                if (progress)
                    progress(pass == 0 ? done * CountWeight : size * CountWeight + done * ReadWeight,
                             size * (CountWeight + ReadWeight));
            }
        },
        decimalSep, codePage, limits.maxRows);
}

QList<HistoryRecord> LoadHistoryCsv(const QString &path, QChar decimalSep, AnsiCodePage codePage,
                                    const HistoryCsvLimits &limits, const HistoryCsvProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    if (file.size() > limits.maxFileSize)
        throw FileError(QStringLiteral("Cannot load %1: the file holds %2 bytes, more than the %3 a "
                                       "history file may hold")
                            .arg(path)
                            .arg(file.size())
                            .arg(sizeText(limits.maxFileSize))
                            .toStdString());
    try {
        return ReadHistoryCsv(file, decimalSep, codePage, HistoryCsvChunkSize, limits, progress);
    } catch (const HistoryFormatError &e) {
        throw FileError(
            QStringLiteral("Cannot load %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
}

} // namespace varnis
