// Writing and reading history files.
#include "history/HistoryCsv.h"

#include "core/Numbers.h"
#include "core/SafeFile.h"
#include "history/HistoryTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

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

// `kept` is scratch space, reused from field to field. Characters other than the number's own are dropped
// first, as the format has it; but a dropped character between two that are kept (the "x" of "2.05x12", a
// decimal separator that is not the reader's) would join pieces into a wrong number, and sets `refused`
// instead. Blanks, and anything before or after the number ("12 mA", "INF"), stay harmless. A field with a
// single "," and neither the user's separator nor a "." is a decimal comma: the files hold no grouping, so
// one written where the separator is "," reads right everywhere, as one written with "." does.
std::optional<double> readDouble(QStringView field, QChar decimalSep, QString &kept, bool &refused)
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
    kept.resize(0);
    bool dropped = false;
    for (QChar c : field) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
            c == QLatin1Char('-') || c == QLatin1Char('E') || c == QLatin1Char('e') || c == sep) {
            if (dropped) {
                refused = true;
                return std::nullopt;
            }
            kept += c;
        } else if (!kept.isEmpty() && !c.isSpace()) {
            dropped = true;
        }
    }
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.endsWith(QLatin1Char('-')) || kept.endsWith(sep))
        kept += QLatin1Char('0');
    // The plain form of nearly every number in a history, [sign] digits [separator digits], converted
    // straight away; anything else (exponents, stray signs) by the general rule.
    std::array<char, 32> plain;
    if (kept.size() < qsizetype(plain.size())) {
        size_t n = 0;
        int digits = 0;
        bool separator = false;
        qsizetype i = 0;
        if (kept[0] == QLatin1Char('-') || kept[0] == QLatin1Char('+')) {
            if (kept[0] == QLatin1Char('-'))
                plain[n++] = '-';
            ++i;
        }
        for (; i < kept.size(); ++i) {
            const QChar c = kept[i];
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                plain[n++] = char(c.unicode());
                ++digits;
            } else if (c == sep && !separator) {
                plain[n++] = '.';
                separator = true;
            } else {
                break;
            }
        }
        double value = 0;
        if (i == kept.size() && digits > 0) {
            const auto [end, error] = std::from_chars(plain.data(), plain.data() + n, value);
            if (error == std::errc() && end == plain.data() + n)
                return value;
        }
    }
    return TryParseReal(kept, sep);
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

QString sizeText(qint64 bytes)
{
    constexpr qint64 MB = 1024 * 1024;
    return bytes % MB == 0 ? QStringLiteral("%1 MB").arg(bytes / MB) : QStringLiteral("%1 bytes").arg(bytes);
}

// One row's line as the writer gives it, appended to a buffer of the file's bytes. Plain ASCII texts and
// the numbers of a measurement, nearly all of a history, are written straight into the bytes, into room
// made for the longest line the row can give; anything else takes the general way (the code page's
// conversion, the general number text).
class HistoryRowWriter
{
public:
    HistoryRowWriter(QChar decimalSep, AnsiCodePage codePage)
        : m_decimalSep(decimalSep), m_codePage(codePage),
          m_asciiSep(decimalSep.unicode() < 0x80 ? char(decimalSep.unicode()) : 0),
          m_quoteNumbers(decimalSep == Semicolon)
    {
    }

    void append(std::string &out, const HistoryRecord &row)
    {
        // A text takes at most two bytes a character (quotes doubled) and its two quotes; a number, a date,
        // the flag and the separators far less than NumberRoom each.
        constexpr size_t NumberRoom = 48;
        size_t room = ColumnCount * NumberRoom;
        for (int column = 0; column < ColumnCount; ++column)
            if (auto text = textColumn(column))
                room += 2 * size_t((row.*text).size()) + 2;
        const size_t at = out.size();
        out.resize(at + room);
        char *p = out.data() + at;
        for (int column = 0; column < ColumnCount; ++column) {
            if (column > 0)
                *p++ = ';';
            if (column == ColChecked)
                *p++ = row.Checked ? '1' : '0';
            else if (auto number = numberColumn(column))
                p = writeNumber(p, row.*number);
            else if (auto text = textColumn(column))
                p = writeText(p, row.*text);
            else if (column == ColDT && row.DT.isValid())
                p = writeDate(p, row.DT);
        }
        *p++ = '\r';
        *p++ = '\n';
        out.resize(size_t(p - out.data()));
    }

private:
    char *writeNumber(char *p, const std::optional<double> &value) const
    {
        if (!value)
            return p;
        if (m_quoteNumbers)
            *p++ = '"';
        if (char *end = writePlainNumber(p, *value)) {
            p = end;
        } else {
            const QByteArray text = ToAnsi(GeneralFloatText(*value, m_decimalSep), m_codePage);
            std::memcpy(p, text.constData(),
                        size_t(text.size())); // at most 24 bytes: "-1.23456789012345E-308"
            p += text.size();
        }
        if (m_quoteNumbers)
            *p++ = '"';
        return p;
    }

    // The general number text's own form for a finite value in plain notation, from the same shortest
    // digits rounded half up to 15, as that rounds; null for every other value.
    char *writePlainNumber(char *p, double value) const
    {
        if (!m_asciiSep || !std::isfinite(value))
            return nullptr;
        if (value == 0) {
            *p++ = '0';
            return p;
        }
        char buf[40];
        const auto res =
            std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
        if (res.ec != std::errc())
            return nullptr;
        // d[.ddd]e±XX
        char digits[24];
        int count = 0;
        const char *q = buf;
        for (; q < res.ptr && *q != 'e'; ++q)
            if (*q != '.')
                digits[count++] = *q;
        if (q + 2 >= res.ptr)
            return nullptr;
        const bool negativePower = q[1] == '-';
        int power = 0;
        for (q += 2; q < res.ptr; ++q)
            power = power * 10 + (*q - '0');
        if (negativePower)
            power = -power;
        if (count > 15) {
            const bool up = digits[15] >= '5';
            count = 15;
            for (int i = count - 1; up && i >= 0; --i) {
                if (digits[i] != '9') {
                    ++digits[i];
                    break;
                }
                digits[i] = '0';
                if (i == 0) {
                    digits[0] = '1';
                    ++power;
                }
            }
        }
        while (count > 1 && digits[count - 1] == '0')
            --count;
        if (power > 14 || power < -4)
            return nullptr; // scientific notation
        if (value < 0)
            *p++ = '-';
        if (power < 0) {
            *p++ = '0';
            *p++ = m_asciiSep;
            for (int z = -1; z > power; --z)
                *p++ = '0';
            std::memcpy(p, digits, size_t(count));
            return p + count;
        }
        const int integer = power + 1;
        for (int i = 0; i < integer; ++i)
            *p++ = i < count ? digits[i] : '0';
        if (count > integer) {
            *p++ = m_asciiSep;
            std::memcpy(p, digits + integer, size_t(count - integer));
            p += count - integer;
        }
        return p;
    }

    char *writeText(char *p, const QString &text) const
    {
        bool ascii = true;
        bool quoted = false;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            ascii = ascii && u < 0x80;
            quoted = quoted || u == ';' || u == '\r' || u == '\n' || u == '"';
        }
        if (ascii && !quoted) {
            for (QChar c : text)
                *p++ = char(c.unicode());
            return p;
        }
        // The quote, the separator and the line breaks are the same bytes in every code page, and no other
        // character becomes one of them; a code page takes one byte a character.
        const QByteArray converted = ascii ? QByteArray() : ToAnsi(text, m_codePage);
        const auto put = [&](char b) {
            if (quoted && b == '"')
                *p++ = '"';
            *p++ = b;
        };
        if (quoted)
            *p++ = '"';
        if (ascii) {
            for (QChar c : text)
                put(char(c.unicode()));
        } else {
            for (char b : converted)
                put(b);
        }
        if (quoted)
            *p++ = '"';
        return p;
    }

    static char *writeDate(char *p, const QDate &date)
    {
        int year = 0, month = 0, day = 0;
        date.getDate(&year, &month, &day);
        if (year < 1000 || year > 9999) {
            const QByteArray text = date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1().left(40);
            std::memcpy(p, text.constData(), size_t(text.size()));
            return p + text.size();
        }
        const auto two = [&](int v) {
            *p++ = char('0' + v / 10);
            *p++ = char('0' + v % 10);
        };
        two(year / 100);
        two(year % 100);
        *p++ = '-';
        two(month);
        *p++ = '-';
        two(day);
        return p;
    }

    const QChar m_decimalSep;
    const AnsiCodePage m_codePage;
    const char m_asciiSep;
    const bool m_quoteNumbers;
};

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
        std::array<QStringView, ColumnCount> values;
        const qsizetype used = std::min(count, m_columns.size());
        for (qsizetype f = 0; f < used; ++f)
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
    QString m_kept;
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

namespace
{

std::string tooLargeText(const HistoryCsvLimits &limits, qsizetype rows, const QString &path)
{
    const QString file = path.isEmpty() ? QStringLiteral("the history") : path;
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
    return bytes * 10 >= limits.maxFileSize * HistoryCsvNearLimitTenths ||
           qint64(rows) * 10 >= qint64(limits.maxRows) * HistoryCsvNearLimitTenths;
}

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
    QByteArray out;
    out.reserve(rows.size() * 120 + 128);
    WriteHistoryCsv([&out](const char *data, qsizetype size) { out.append(data, size); }, rows, decimalSep,
                    codePage);
    return out;
}

namespace
{

// The header and the rows from `first` on. Without `fill`, every row goes or HistoryTooLargeError is thrown
// before the bytes would pass the size limit; with it, the rows go up to the last one that keeps within
// both limits, and the result tells how many went.
HistoryCsvWritten writeRows(const ContentSink &sink, const QList<HistoryRecord> &rows, qsizetype first,
                            QChar decimalSep, AnsiCodePage codePage, const HistoryCsvLimits &limits,
                            const HistoryCsvProgress &progress, bool fill)
{
    qsizetype last = rows.size();
    if (last - first > limits.maxRows) {
        if (!fill)
            throw HistoryTooLargeError(limits, rows.size(), 0);
        last = first + limits.maxRows;
    }
    // Blocks of rows are turned into text on a few threads at once, and handed on in order as they are
    // done: a large history saves in a fraction of the time, and only the blocks in hand are held.
    constexpr qsizetype BlockRows = 8192;
    struct Block {
        std::string bytes;
        std::vector<size_t> rowEnds; // where each row's line ends in the bytes
    };
    const auto formatBlock = [&rows, last, decimalSep, codePage](qsizetype from) {
        HistoryRowWriter writer(decimalSep, codePage);
        Block block;
        const qsizetype to = std::min(from + BlockRows, last);
        block.bytes.reserve(size_t(to - from) * 128);
        block.rowEnds.reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            writer.append(block.bytes, rows[i]);
            block.rowEnds.push_back(block.bytes.size());
        }
        return block;
    };
    qint64 written = 0;
    qsizetype rowsWritten = 0;
    const auto hand = [&](const char *data, size_t size) {
        sink(data, qsizetype(size));
        written += qint64(size);
    };
    const std::string header = HistoryCsvColumns().join(Semicolon).toStdString() + "\r\n";
    if (qint64(header.size()) > limits.maxFileSize)
        throw HistoryTooLargeError(limits, rows.size(), 0);
    hand(header.data(), header.size());
    const qsizetype blocks = (last - first + BlockRows - 1) / BlockRows;
    const int threads = blocks > 1 ? std::clamp(QThread::idealThreadCount(), 1, 4) : 1;
    std::deque<std::future<Block>> inHand;
    qsizetype next = 0;
    for (qsizetype done = 0; done < blocks; ++done) {
        while (next < blocks && qsizetype(inHand.size()) < threads)
            inHand.push_back(std::async(threads > 1 ? std::launch::async : std::launch::deferred, formatBlock,
                                        first + next++ * BlockRows));
        const Block block = inHand.front().get();
        inHand.pop_front();
        // Checked before the bytes are handed on: the file is refused while none of it is the target yet.
        if (written + qint64(block.bytes.size()) > limits.maxFileSize) {
            if (!fill)
                throw HistoryTooLargeError(limits, rows.size(), written);
            const auto fits = std::upper_bound(block.rowEnds.begin(), block.rowEnds.end(),
                                               size_t(limits.maxFileSize - written));
            const qsizetype count = fits - block.rowEnds.begin();
            if (count > 0)
                hand(block.bytes.data(), block.rowEnds[size_t(count - 1)]);
            rowsWritten += count;
            break;
        }
        hand(block.bytes.data(), block.bytes.size());
        rowsWritten += qsizetype(block.rowEnds.size());
        if (progress)
            progress(first + rowsWritten, rows.size());
    }
    if (progress && rows.isEmpty())
        progress(0, 0);
    return {written, rowsWritten};
}

// "<folder>/<name> part <n>.csv" for the chosen "<folder>/<name>.csv"; the save takes " (2)", " (3)", ...
// when that name is taken, so a part never replaces a file.
QString partName(const QString &path, int part)
{
    const QFileInfo chosen(path);
    const QString suffix = chosen.suffix().isEmpty() ? QString() : QLatin1Char('.') + chosen.suffix();
    return chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(" part %1").arg(part) + suffix);
}

} // namespace

HistoryCsvWritten WriteHistoryCsv(const ContentSink &sink, const QList<HistoryRecord> &rows, QChar decimalSep,
                                  AnsiCodePage codePage, const HistoryCsvLimits &limits,
                                  const HistoryCsvProgress &progress)
{
    return writeRows(sink, rows, 0, decimalSep, codePage, limits, progress, false);
}

QStringList SaveHistoryCsvParts(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                                AnsiCodePage codePage, const HistoryCsvLimits &limits,
                                const HistoryCsvProgress &progress)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList files;
    qsizetype first = 0;
    do {
        const bool firstPart = files.isEmpty();
        const QString file = firstPart ? path : partName(path, int(files.size()) + 1);
        HistoryCsvWritten written;
        const ContentWriter writer = [&](const ContentSink &sink) {
            written = writeRows(sink, rows, first, decimalSep, codePage, limits, progress, true);
            if (written.rows == 0 && first < rows.size())
                throw HistoryTooLargeError(limits, rows.size(), written.bytes,
                                           file); // a row alone is too long
        };
        // The chosen file is replaced, as any Save As does; a further part is always a new file, also
        // when another program takes the same name at the same moment.
        if (firstPart)
            WriteFileAtomically(file, writer);
        files.append(firstPart ? file : WriteNewFileAtomically(file, writer));
        first += written.rows;
    } while (first < rows.size());
    return files;
}

std::optional<double> ReadHistoryDouble(const QString &field, QChar decimalSep)
{
    QString kept;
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

HistoryCsvWritten SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                                 AnsiCodePage codePage, const HistoryCsvLimits &limits,
                                 const HistoryCsvProgress &progress)
{
    // A history too large to be loaded again is refused before anything is made on disk.
    if (rows.size() > limits.maxRows)
        throw HistoryTooLargeError(limits, rows.size(), 0, path);
    QDir().mkpath(QFileInfo(path).absolutePath()); // a folder that cannot be made fails the write below
    HistoryCsvWritten written;
    try {
        WriteFileAtomically(path, [&](const ContentSink &sink) {
            written = WriteHistoryCsv(sink, rows, decimalSep, codePage, limits, progress);
        });
    } catch (const HistoryTooLargeError &e) {
        throw HistoryTooLargeError(limits, e.rows, e.bytes, path);
    }
    return written;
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

QString MoveHistoryFileAside(const QString &path, const QString &stem)
{
    const QByteArray from = QFile::encodeName(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    constexpr int MaxTries = 100;
    int error = 0;
    for (int n = 1; n <= MaxTries; ++n) {
        const QString target = folder.filePath(stem + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) +
                                               QStringLiteral(".csv"));
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without the no-replace rename: a second name, then the first one goes.
            if (::link(from.constData(), to.constData()) == 0) {
                if (::unlink(from.constData()) == 0)
                    return target;
                error = errno;
                ::unlink(to.constData());
                break;
            }
            error = errno;
        }
        if (error != EEXIST)
            break;
    }
    throw FileError(QStringLiteral("Cannot move %1 aside: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                        .toStdString());
}

} // namespace varnis
