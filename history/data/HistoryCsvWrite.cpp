// Writing history files: the rows' lines, in one file or in parts.
#include "history/data/HistoryCsv.h"

#include "core/Numbers.h"
#include "core/SafeFile.h"
#include "core/SharedFolder.h"
#include "history/data/HistoryCsvColumns.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <string>
#include <vector>

namespace varnis
{

using namespace detail;

namespace
{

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

} // namespace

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
                                const HistoryCsvProgress &progress, bool replace)
{
    MakeSharedFolders(QFileInfo(path).absolutePath());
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
        // The chosen file is replaced when the operator chose to replace it; a further part is always a
        // new file, also when another program takes the same name at the same moment.
        if (firstPart && replace)
            WriteFileAtomically(file, writer);
        else if (firstPart && !WriteFileWithoutReplacing(file, writer))
            return {};
        files.append(firstPart ? file : WriteNewFileAtomically(file, writer));
        first += written.rows;
    } while (first < rows.size());
    return files;
}

HistoryCsvWritten SaveHistoryCsv(const QString &path, const QList<HistoryRecord> &rows, QChar decimalSep,
                                 AnsiCodePage codePage, const HistoryCsvLimits &limits,
                                 const HistoryCsvProgress &progress)
{
    // A history too large to be loaded again is refused before anything is made on disk.
    if (rows.size() > limits.maxRows)
        throw HistoryTooLargeError(limits, rows.size(), 0, path);
    MakeSharedFolders(QFileInfo(path).absolutePath()); // a folder that cannot be made fails the write below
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

} // namespace varnis
