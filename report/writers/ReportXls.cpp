// The report as an Excel 97 workbook: BIFF8 records of our own in the "Workbook" stream of an OLE2 compound
// file that libgsf writes. One sheet, title above the table: texts as labels, numbers as numbers in the
// formats the page prints them with.
#include "report/writers/ReportErrors.h"
#include "report/writers/ReportExports.h"
#include "report/writers/ReportLayout.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace varnis
{

namespace
{

class Biff
{
public:
    void u8(int v) { m_data.append(char(v & 0xFF)); }
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    }
    static constexpr int MaxBody = 8224;
    // One record: type, length, body. Only the shared strings come near the limit; they are split.
    void record(int type, const Biff &body)
    {
        u16(type);
        u16(int(body.m_data.size()));
        m_data += body.m_data;
    }
    // Text with a 16-bit length, always as UTF-16 (the option byte 1), as LABEL records hold it.
    void longText(const QString &s)
    {
        u16(int(s.size()));
        u8(1);
        utf16(s);
    }
    // Text with an 8-bit length, as FONT and BOUNDSHEET records hold it.
    void shortText(const QString &s)
    {
        u8(int(s.size()));
        u8(1);
        utf16(s);
    }
    qsizetype size() const { return m_data.size(); }
    const QByteArray &data() const { return m_data; }

private:
    void utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    QByteArray m_data;
};

enum Record {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    FONT = 0x0031,
    FORMAT = 0x041E,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    DEFAULTROWHEIGHT = 0x0225,
    WSBOOL = 0x0081,
    LEFTMARGIN = 0x0026,
    RIGHTMARGIN = 0x0027,
    TOPMARGIN = 0x0028,
    BOTTOMMARGIN = 0x0029,
    SETUP = 0x00A1,
    DIMENSIONS = 0x0200,
    COLINFO = 0x007D,
    ROW = 0x0208,
    WINDOW2 = 0x023E,
    MERGEDCELLS = 0x00E5,
    LABEL = 0x0204,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    LABELSST = 0x00FD,
    NUMBER = 0x0203,
    BLANK = 0x0201,
};

// Fonts by index (index 4 does not exist in BIFF): 0 to 3 the cells' 9 pt, then the bold and title sizes.
enum FontIndex { FontCell = 0, FontBold = 5, FontBad, FontTitle, FontComments, FontHeader };

// Number formats of our own, from the first index that is not a built-in one.
enum FormatIndex { FormatGeneral = 0, FormatTwoDecimals = 164, FormatFiveDecimals };

// Cell formats written after the 16 standard ones.
enum CellXf {
    XfTitle = 16,
    XfComments,
    XfHeader,
    XfHeaderName,
    XfHeaderSmall,
    XfCell,
    XfCellName,
    XfBad,
    XfGeneral,
    XfTwoDecimals,
    XfFiveDecimals,
};
constexpr int RedIndex = 0x0A;
// The default palette's light blue (#99CCFF), the nearest to the page's frame colour.
constexpr int FrameIndex = 0x2C;

// The sheet: the title in rows 0 and 1 (date and ID over the first three columns, the comment box over the
// rest), the column header, then one row per ticked row of the history. A sheet has 65 536 rows (numbered
// in 16 bits); rows beyond go on to further sheets, each with the title and the header again.
constexpr int TitleColumns = 3;
constexpr int HeaderRow = 2;
constexpr int SheetRows = 65536;
constexpr int RowsPerSheet = SheetRows - HeaderRow - 1;
constexpr int MaxRowTwips = 409 * 20; // the tallest row a sheet may have
// Column widths count digits of the first font (Calibri 9 pt), about 1.6 mm each.
constexpr double DigitMm = 1.6;

Biff bof(int kind)
{
    Biff b;
    b.u16(0x0600);
    b.u16(kind); // 5: workbook globals, 0x10: worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    return b;
}

Biff font(double points, bool bold, int colour)
{
    Biff b;
    b.u16(int(std::lround(points * 20))); // twentieths of a point
    b.u16(bold ? 1 : 0);                  // the old bold flag, which readers such as xlrd still go by
    b.u16(colour);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(2); // swiss
    b.u8(0);
    b.u8(0);
    b.shortText(QStringLiteral("Calibri"));
    return b;
}

Biff format(int index, const QString &code)
{
    Biff b;
    b.u16(index);
    b.longText(code);
    return b;
}

struct XfStyle {
    int font = FontCell;
    int format = FormatGeneral;
    int horizontal = 0; // 1 left, 2 centre, 5 justify
    int vertical = 2;   // 0 top, 1 centre, 2 bottom
    bool framed = false;
    bool filled = false;
    bool wrap = false;
    bool shrink = false; // shrink the text until it fits its cell, so that a value is never cut
    int indent = 0;
};

Biff xf(const XfStyle &x, bool style)
{
    Biff b;
    b.u16(x.font);
    b.u16(x.format);
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(x.horizontal | (x.wrap ? 0x08 : 0) | (x.vertical << 4));
    b.u8(0);
    b.u8(x.indent | (x.shrink ? 0x10 : 0));
    b.u8(style ? 0 : 0xFC); // cell formats use their own number format, font, alignment, borders and fill
    const int line = x.framed ? 1 : 0;
    const quint32 lineColour = x.framed ? FrameIndex : 0;
    b.u32(quint32(line | line << 4 | line << 8 | line << 12) | lineColour << 16 | lineColour << 23);
    b.u32(lineColour | lineColour << 7 | quint32(x.filled ? 1 : 0) << 26);
    b.u16(x.filled ? (0x16 | 0x41 << 7) : (0x40 | 0x41 << 7)); // 0x16: grey 25 %
    return b;
}

Biff cellHead(int row, int col, int xfIndex)
{
    Biff b;
    b.u16(row);
    b.u16(col);
    b.u16(xfIndex);
    return b;
}

// Texts longer than a LABEL holds (255 characters), such as a long comment, go into the workbook's table
// of shared strings, whose record is continued past 8224 bytes.
class SharedStrings
{
public:
    int add(const QString &text)
    {
        m_strings << text.left(MaxCellText);
        return int(m_strings.size() - 1);
    }
    bool isEmpty() const { return m_strings.isEmpty(); }
    void write(Biff &g) const
    {
        Biff body;
        int type = SST;
        const auto flush = [&] {
            g.record(type, body);
            body = Biff();
            type = CONTINUE;
        };
        body.u32(quint32(m_strings.size()));
        body.u32(quint32(m_strings.size()));
        for (const QString &s : m_strings) {
            if (Biff::MaxBody - body.size() < 5) // the header and one character stay together
                flush();
            body.u16(int(s.size()));
            body.u8(1); // UTF-16
            for (QChar c : s) {
                if (Biff::MaxBody - body.size() < 2) {
                    flush();
                    body.u8(1); // a string continued in the next record repeats its option byte
                }
                body.u16(c.unicode());
            }
        }
        flush();
    }

private:
    static constexpr int MaxCellText = 32767;
    QStringList m_strings;
};

// A file of our own that holds what is too large for memory while the workbook is made: unnamed, so it
// vanishes with its last descriptor, also when the program is killed.
class Scratch
{
public:
    Scratch() : m_file(std::tmpfile())
    {
        if (!m_file)
            throw ReportError(QStringLiteral("The Excel workbook could not be made: no temporary file (%1).")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                  .toStdString());
    }
    ~Scratch() { std::fclose(m_file); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    std::FILE *file() const { return m_file; }
    void write(const QByteArray &data)
    {
        if (std::fwrite(data.constData(), 1, size_t(data.size()), m_file) != size_t(data.size()))
            throw ReportError(QStringLiteral("The Excel workbook could not be made: %1.")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                  .toStdString());
        m_size += data.size();
    }
    qint64 size() const { return m_size; }
    // Hands the whole content to `take` a piece at a time.
    template <typename Take> void readBack(Take take)
    {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            throw ReportError("The Excel workbook could not be made: its temporary file cannot be read.");
        std::vector<char> piece(1 << 20);
        for (;;) {
            const size_t n = std::fread(piece.data(), 1, piece.size(), m_file);
            if (n > 0)
                take(piece.data(), qsizetype(n));
            if (n < piece.size()) {
                if (std::ferror(m_file))
                    throw ReportError(
                        "The Excel workbook could not be made: its temporary file cannot be read.");
                return;
            }
        }
    }

private:
    std::FILE *m_file;
    qint64 m_size = 0;
};

// The worksheets' records, written to a scratch file a piece at a time, and the workbook's shared strings
// their cells refer to, which the globals carry.
struct Sheet {
    void record(int type, const Biff &body)
    {
        records.record(type, body);
        if (records.size() >= 1 << 20)
            flush();
    }
    void flush()
    {
        out.write(records.data());
        records = Biff();
    }
    qint64 position() const { return out.size() + records.size(); }
    Biff records;
    SharedStrings &strings;
    Scratch &out;
};

// A LABEL for text (a LABELSST for a long one); a BLANK, which keeps the cell's format alone, for an empty
// text.
void writeCell(Sheet &s, int row, int col, int xfIndex, const QString &text)
{
    Biff b = cellHead(row, col, xfIndex);
    if (text.isEmpty()) {
        s.record(BLANK, b);
        return;
    }
    if (text.size() > 255) { // the most a LABEL cell may hold
        b.u32(quint32(s.strings.add(text)));
        s.record(LABELSST, b);
        return;
    }
    b.longText(text);
    s.record(LABEL, b);
}

void writeFloat(Biff &b, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    b.u32(quint32(bits));
    b.u32(quint32(bits >> 32));
}

// A NUMBER record holds the stored value itself; its format shows it as the page prints it.
void writeNumber(Sheet &s, int row, int col, int xfIndex, const std::optional<double> &value,
                 const QString &text)
{
    if (!value || !std::isfinite(*value)) {
        writeCell(s, row, col, xfIndex, text);
        return;
    }
    Biff b = cellHead(row, col, xfIndex);
    writeFloat(b, *value);
    s.record(NUMBER, b);
}

// Cells of a merged block after its first one carry its format, so that its frame goes all round.
void writeMerged(Sheet &s, int row, int lastRow, int col, int lastCol, int xfIndex, const QString &text)
{
    for (int r = row; r <= lastRow; ++r)
        for (int c = col; c <= lastCol; ++c)
            writeCell(s, r, c, xfIndex, r == row && c == col ? text : QString());
}

void writeRowHeight(Sheet &s, int row, int height)
{
    Biff b;
    b.u16(row);
    b.u16(0);
    b.u16(ReportColumnCount);
    b.u16(std::clamp(height, 1, MaxRowTwips));
    b.u16(0);
    b.u16(0);
    b.u32(0x000F0140); // a height of its own (fUnsynced), the reserved byte 1, the default cell format
    s.record(ROW, b);
}

double columnsWidthMm(int first, int last)
{
    double width = 0;
    for (int i = first; i <= last; ++i)
        width += ReportColumns()[i].width;
    return width;
}

// Height of the comment wrapped at the width of its block, with the margins a spreadsheet keeps.
int commentTwips(const QString &comments)
{
    const double widthMm = columnsWidthMm(TitleColumns, ReportColumnCount - 1) - 2;
    double lineMm = 11.25 * 1.25 * 25.4 / 72;
    int lines = 0;
    const QStringList paragraphs =
        QString(comments).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    if (QGuiApplication::instance()) { // fonts need the application; without it, an estimate
        QFont f(QStringLiteral("Carlito"));
        f.setPointSizeF(11.25);
        // Points laid out on a 72 dpi device: one unit is one point.
        QImage device(1, 1, QImage::Format_Mono);
        device.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
        device.setDotsPerMeterY(device.dotsPerMeterX());
        const QFontMetricsF metrics(f, &device);
        lineMm = metrics.lineSpacing() * 25.4 / 72;
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString &paragraph : paragraphs) {
            QTextLayout layout(paragraph, f, &device);
            layout.setTextOption(option);
            layout.beginLayout();
            int n = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(widthMm * 72 / 25.4);
                ++n;
            }
            layout.endLayout();
            lines += std::max(n, 1);
        }
    } else {
        const int perLine = std::max(1, int(widthMm / 2.2)); // an average Calibri letter at 11.25 pt
        for (const QString &paragraph : paragraphs)
            lines += std::max(1, int((paragraph.size() + perLine - 1) / perLine));
    }
    // One line more than measured: readers wrap at slightly different places.
    return MmToTwips((lines + 1) * lineMm + 2);
}

void writeTitle(Sheet &s, const HistoryReport &report)
{
    writeMerged(s, 0, 0, 0, TitleColumns - 1, XfTitle, report.DT);
    writeMerged(s, 0, 1, TitleColumns, ReportColumnCount - 1, XfComments, report.Comments);
    writeMerged(s, 1, 1, 0, TitleColumns - 1, XfTitle, report.ID);
}

// The cells of one row: texts as the page prints them, numbers as numbers. Only a number that cannot be
// stored (not finite) needs the page's text of its row.
void writeRow(Sheet &s, int sheetRow, const HistoryRecord &row, const HistoryReport &report)
{
    const std::optional<double> *const numbers[] = {&row.T,     &row.R, &row.RefT, &row.RefR, &row.Time,
                                                    &row.dTmax, &row.Z, &row.Im,   &row.Corr};
    QStringList texts;
    for (const std::optional<double> *n : numbers) {
        if (*n && !std::isfinite(**n)) {
            texts = ReportCellTexts(row, report.DecimalSep, report.GroupSep);
            break;
        }
    }
    writeCell(s, sheetRow, 0, XfCellName, row.Name);
    writeCell(s, sheetRow, 1, XfCell, row.DeviceNum);
    for (int i = 0; i < 9; ++i) {
        const int col = 2 + i;
        const int format = i == 0 ? XfGeneral : i == 8 ? XfFiveDecimals : XfTwoDecimals;
        writeNumber(s, sheetRow, col, format, *numbers[i], texts.isEmpty() ? QString() : texts[col]);
    }
    const bool bad = IsBadPolarity(row.Polarity);
    writeCell(s, sheetRow, PolarityColumn, bad ? XfBad : XfCell, row.Polarity);
}

// The report's page: A4 portrait, 10 mm margins, the columns fitted to the page's width so that the table
// and the comment block are never split between pages side by side.
void writePageSetup(Sheet &s)
{
    Biff options;
    options.u16(0x05C1); // the default sheet options and fit to page
    s.record(WSBOOL, options);
    for (int margin : {LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN}) {
        Biff b;
        writeFloat(b, ReportGeometry::Margin / 25.4); // inches
        s.record(margin, b);
    }
    Biff setup;
    setup.u16(9);      // A4
    setup.u16(100);    // scale, unused when fitting
    setup.u16(1);      // first page number
    setup.u16(1);      // one page wide
    setup.u16(0);      // as many pages tall as the rows need
    setup.u16(0x0002); // portrait; paper size, scale and orientation valid
    setup.u16(600);
    setup.u16(600);
    writeFloat(setup, 0.3); // header and footer margins, inches; the report has neither
    writeFloat(setup, 0.3);
    setup.u16(1); // copies
    s.record(SETUP, setup);
}

// The sheet holding `rows` rows of the report from `first` on.
void writeSheet(Sheet &s, const HistoryReport &report, int first, int rows, const ReportProgress &progress)
{
    const int lastRow = rows == 0 ? 1 : HeaderRow + rows;
    s.record(BOF, bof(0x10));
    Biff rowHeight;
    rowHeight.u16(1); // every row without a ROW record is a data band's height
    rowHeight.u16(MmToTwips(ReportGeometry::RowHeight));
    s.record(DEFAULTROWHEIGHT, rowHeight);
    writePageSetup(s);
    for (int i = 0; i < ReportColumnCount; ++i) {
        Biff ci;
        ci.u16(i);
        ci.u16(i);
        ci.u16(int(std::lround(ReportColumns()[i].width / DigitMm * 256)));
        ci.u16(15);
        ci.u16(0);
        ci.u16(0);
        s.record(COLINFO, ci);
    }
    Biff dims;
    dims.u32(0);
    dims.u32(quint32(lastRow + 1));
    dims.u16(0);
    dims.u16(ReportColumnCount);
    dims.u16(0);
    s.record(DIMENSIONS, dims);

    // The title band's 19 mm, the second row growing when the wrapped comment needs more.
    const int firstTitleRow = MmToTwips(ReportGeometry::TitleHeight / 2.0);
    writeRowHeight(s, 0, firstTitleRow);
    writeRowHeight(s, 1, std::max(firstTitleRow, commentTwips(report.Comments) - firstTitleRow));
    if (rows > 0)
        writeRowHeight(s, HeaderRow, MmToTwips(ReportGeometry::HeaderHeight));
    writeTitle(s, report);
    if (rows > 0) {
        for (int i = 0; i < ReportColumnCount; ++i) {
            const ReportColumn &c = ReportColumns()[i];
            const int format = c.leftAligned ? XfHeaderName : c.smallTitleFont ? XfHeaderSmall : XfHeader;
            writeCell(s, HeaderRow, i, format, c.title);
        }
        const qint64 total = report.Rows.size();
        for (int r = 0; r < rows; ++r) {
            writeRow(s, HeaderRow + 1 + r, report.Rows[first + r], report);
            if ((r + 1) % 1000 == 0 || r + 1 == rows)
                progress.tell(first + r + 1, total);
        }
    }
    Biff w2;
    w2.u16(0x06B6);
    w2.u16(0);
    w2.u16(0);
    w2.u16(0x40);
    w2.u16(0);
    w2.u16(0);
    w2.u16(0);
    w2.u32(0);
    s.record(WINDOW2, w2);
    Biff merged;
    const int blocks[][4] = {
        {0, 0, 0, TitleColumns - 1},
        {1, 1, 0, TitleColumns - 1},
        {0, 1, TitleColumns, ReportColumnCount - 1},
    };
    merged.u16(int(std::size(blocks)));
    for (const auto &block : blocks)
        for (int v : block)
            merged.u16(v);
    s.record(MERGEDCELLS, merged);
    s.record(EOF_, Biff());
}

// The 15 style formats, the default cell format, then the cell formats of CellXf in their order.
void writeCellFormats(Biff &g)
{
    for (int i = 0; i < 15; ++i)
        g.record(XF, xf(XfStyle{}, true));
    g.record(XF, xf(XfStyle{}, false)); // 15: the default cell format
    XfStyle title;
    title.font = FontTitle;
    title.horizontal = 1;
    title.vertical = 0;
    title.framed = true;
    title.shrink = true;
    title.indent = 1;
    g.record(XF, xf(title, false));
    XfStyle comments = title;
    comments.font = FontComments;
    comments.horizontal = 5;
    comments.shrink = false;
    comments.wrap = true;
    comments.indent = 0;
    g.record(XF, xf(comments, false));
    XfStyle header;
    header.font = FontHeader;
    header.horizontal = 2;
    header.vertical = 1;
    header.framed = true;
    header.filled = true;
    header.shrink = true;
    g.record(XF, xf(header, false));
    XfStyle headerName = header;
    headerName.horizontal = 1;
    g.record(XF, xf(headerName, false));
    XfStyle headerSmall = header;
    headerSmall.font = FontBold;
    headerSmall.vertical = 2;
    g.record(XF, xf(headerSmall, false));
    XfStyle cell;
    cell.horizontal = 2;
    cell.vertical = 1;
    cell.framed = true;
    cell.shrink = true;
    g.record(XF, xf(cell, false));
    XfStyle name = cell;
    name.horizontal = 1;
    g.record(XF, xf(name, false));
    XfStyle bad = cell;
    bad.font = FontBad;
    g.record(XF, xf(bad, false));
    g.record(XF, xf(cell, false)); // T: the general number form
    XfStyle twoDecimals = cell;
    twoDecimals.format = FormatTwoDecimals;
    g.record(XF, xf(twoDecimals, false));
    XfStyle fiveDecimals = cell;
    fiveDecimals.format = FormatFiveDecimals;
    g.record(XF, xf(fiveDecimals, false));
}

// The "Workbook" stream into `out`: the sheets go first to a scratch file, since the globals before them
// name where each begins and carry the shared strings their cells use.
void writeWorkbook(const HistoryReport &report, GsfOutput *out, const ReportProgress &progress)
{
    Biff g;
    g.record(BOF, bof(0x05));
    Biff cp;
    cp.u16(1200); // UTF-16
    g.record(CODEPAGE, cp);
    Biff w1;
    w1.u16(0);
    w1.u16(0);
    w1.u16(0x3A5C);
    w1.u16(0x2328);
    w1.u16(0x0038);
    w1.u16(0);
    w1.u16(0);
    w1.u16(1);
    w1.u16(0x0258);
    g.record(WINDOW1, w1);
    for (int i = 0; i < 4; ++i)
        g.record(FONT, font(9, false, 0x7FFF));
    g.record(FONT, font(9, true, 0x7FFF));      // 5: the small column titles
    g.record(FONT, font(9, true, RedIndex));    // 6: "BAD"
    g.record(FONT, font(12, false, 0x7FFF));    // 7: date and instrument ID
    g.record(FONT, font(11.25, false, 0x7FFF)); // 8: comment
    g.record(FONT, font(9.75, true, 0x7FFF));   // 9: column titles
    g.record(FORMAT, format(FormatTwoDecimals, QStringLiteral("#,##0.00")));
    g.record(FORMAT, format(FormatFiveDecimals, QStringLiteral("#,##0.00000")));
    writeCellFormats(g);
    Biff style;
    style.u16(0x8000);
    style.u8(0);
    style.u8(0xFF);
    g.record(STYLE, style);
    const int rows = int(report.Rows.size());
    const int sheetCount = std::max(1, (rows + RowsPerSheet - 1) / RowsPerSheet);
    QList<qsizetype> positionsAt;
    for (int i = 0; i < sheetCount; ++i) {
        Biff sheet;
        sheet.u32(0); // position of the sheet's BOF, patched below
        sheet.u8(0);
        sheet.u8(0);
        sheet.shortText(i == 0 ? QStringLiteral("Report") : QStringLiteral("Report %1").arg(i + 1));
        positionsAt << g.size() + 4;
        g.record(BOUNDSHEET, sheet);
    }
    SharedStrings strings;
    Scratch scratch;
    QList<qint64> sheetStarts;
    progress.tell(0, rows);
    for (int i = 0; i < sheetCount; ++i) {
        Sheet sheet{Biff(), strings, scratch};
        sheetStarts << sheet.position();
        const int first = i * RowsPerSheet;
        writeSheet(sheet, report, first, std::min(RowsPerSheet, rows - first), progress);
        sheet.flush();
    }
    if (!strings.isEmpty())
        strings.write(g);
    g.record(EOF_, Biff());
    QByteArray globals = g.data();
    for (int i = 0; i < sheetCount; ++i) {
        const qsizetype at = positionsAt[i];
        const quint32 position = quint32(globals.size() + sheetStarts[i]);
        for (int b = 0; b < 4; ++b)
            globals[at + b] = char((position >> (8 * b)) & 0xFF);
    }
    const auto put = [out](const char *data, qsizetype size) {
        if (!gsf_output_write(out, size_t(size), reinterpret_cast<const guint8 *>(data)))
            throw ReportError("The Excel workbook could not be assembled.");
    };
    put(globals.constData(), globals.size());
    scratch.readBack(put);
}

struct GObject {
    explicit GObject(gpointer p) : ptr(p) {}
    ~GObject()
    {
        if (ptr)
            g_object_unref(ptr);
    }
    GObject(const GObject &) = delete;
    GObject &operator=(const GObject &) = delete;
    gpointer ptr;
};

} // namespace

void WriteXls(const HistoryReport &report, const ContentSink &sink, const ReportProgress &progress)
{
    static std::once_flag gsfReady;
    std::call_once(gsfReady, [] { gsf_init(); });

    // The compound file is written with seeks (its header last), so it is made in a scratch file of its
    // own and then handed on.
    Scratch file;
    {
        GObject output(gsf_output_stdio_new_FILE("Workbook.xls", file.file(), TRUE));
        GsfOutput *sinkOutput = GSF_OUTPUT(output.ptr);
        GObject ole(gsf_outfile_msole_new(sinkOutput));
        GsfOutfile *outfile = GSF_OUTFILE(ole.ptr);
        GObject workbook(gsf_outfile_new_child(outfile, "Workbook", FALSE));
        GsfOutput *out = GSF_OUTPUT(workbook.ptr);
        writeWorkbook(report, out, progress);
        // Closing the compound file closes the output under it too.
        const bool closed = gsf_output_close(out) && gsf_output_close(GSF_OUTPUT(outfile)) &&
                            (gsf_output_is_closed(sinkOutput) || gsf_output_close(sinkOutput));
        if (!closed)
            throw ReportError("The Excel workbook could not be assembled.");
    }
    file.readBack(sink);
}

} // namespace varnis
