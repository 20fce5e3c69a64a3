// The report as an Excel 97 workbook: BIFF8 records of our own in the "Workbook" stream of an OLE2 compound
// file that libgsf writes. Cells hold the texts the page prints; one sheet, title above the table.
#include "history/report/ReportErrors.h"
#include "history/report/ReportExports.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <mutex>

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
    // One record: type, length, body. Bodies here stay far below the 8224-byte limit.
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
    void patchU32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_data[at + i] = char((v >> (8 * i)) & 0xFF);
    }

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
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    DIMENSIONS = 0x0200,
    COLINFO = 0x007D,
    WINDOW2 = 0x023E,
    LABEL = 0x0204,
    BLANK = 0x0201,
};

// Cell formats written after the 16 standard ones.
enum CellXf { XfTitle = 16, XfComments, XfHeader, XfHeaderName, XfCell, XfCellName, XfBad };
constexpr int RedIndex = 0x0A;
// The default palette's light blue (#99CCFF), the nearest to the page's frame colour.
constexpr int FrameIndex = 0x2C;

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

Biff font(bool bold, int colour)
{
    Biff b;
    b.u16(180); // 9 pt in twentieths of a point
    b.u16(0);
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

// horizontal: 1 left, 2 centre, 5 justify; vertical: 0 top, 1 centre, 2 bottom.
Biff xf(int fontIndex, bool style, int horizontal, int vertical, bool framed, bool filled, bool wrap = false)
{
    Biff b;
    b.u16(fontIndex);
    b.u16(0);
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(horizontal | (wrap ? 0x08 : 0) | (vertical << 4));
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0 : 0xF8); // cell formats use their own font, alignment, borders and fill
    const int line = framed ? 1 : 0;
    const quint32 lineColour = framed ? FrameIndex : 0;
    b.u32(quint32(line | line << 4 | line << 8 | line << 12) | lineColour << 16 | lineColour << 23);
    b.u32(lineColour | lineColour << 7 | quint32(filled ? 1 : 0) << 26);
    b.u16(filled ? (0x16 | 0x41 << 7) : (0x40 | 0x41 << 7)); // 0x16: grey 25 %
    return b;
}

// A LABEL for text; a BLANK, which keeps the cell's format alone, for an empty text.
void writeCell(Biff &s, int row, int col, int xfIndex, const QString &text)
{
    Biff b;
    b.u16(row);
    b.u16(col);
    b.u16(xfIndex);
    if (text.isEmpty()) {
        s.record(BLANK, b);
        return;
    }
    b.longText(text.left(255)); // the most a LABEL cell may hold
    s.record(LABEL, b);
}

void writeSheet(Biff &s, const HistoryReport &report)
{
    const int headerRow = 2;
    const int lastRow = report.Rows.isEmpty() ? 1 : headerRow + int(report.Rows.size());
    s.record(BOF, bof(0x10));
    Biff dims;
    dims.u32(0);
    dims.u32(quint32(lastRow + 1));
    dims.u16(0);
    dims.u16(ReportColumnCount);
    dims.u16(0);
    s.record(DIMENSIONS, dims);
    for (int i = 0; i < ReportColumnCount; ++i) {
        Biff ci;
        ci.u16(i);
        ci.u16(i);
        ci.u16(int(std::lround(ReportColumns()[i].width / 1.85 * 256))); // about 1.85 mm per character
        ci.u16(15);
        ci.u16(0);
        ci.u16(0);
        s.record(COLINFO, ci);
    }
    writeCell(s, 0, 0, XfTitle, report.DT);
    writeCell(s, 0, 2, XfComments, report.Comments);
    writeCell(s, 1, 0, XfTitle, report.ID);
    if (!report.Rows.isEmpty()) {
        for (int i = 0; i < ReportColumnCount; ++i) {
            const ReportColumn &c = ReportColumns()[i];
            writeCell(s, headerRow, i, c.leftAligned ? XfHeaderName : XfHeader, c.title);
        }
        for (int r = 0; r < report.Rows.size(); ++r) {
            const QStringList texts = ReportCellTexts(report.Rows[r], report.DecimalSep, report.GroupSep);
            for (int i = 0; i < ReportColumnCount; ++i) {
                int format = ReportColumns()[i].leftAligned ? XfCellName : XfCell;
                if (i == PolarityColumn && IsBadPolarity(texts[i]))
                    format = XfBad;
                writeCell(s, headerRow + 1 + r, i, format, texts[i]);
            }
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
    s.record(EOF_, Biff());
}

QByteArray workbookStream(const HistoryReport &report)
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
    // Fonts 0 to 3 plain (index 4 does not exist in BIFF), then 5 bold and 6 bold red.
    for (int i = 0; i < 4; ++i)
        g.record(FONT, font(false, 0x7FFF));
    g.record(FONT, font(true, 0x7FFF));
    g.record(FONT, font(true, RedIndex));
    for (int i = 0; i < 15; ++i)
        g.record(XF, xf(0, true, 0, 2, false, false));
    g.record(XF, xf(0, false, 0, 2, false, false)); // 15: the default cell format
    g.record(XF, xf(0, false, 1, 0, true, false));  // title boxes
    g.record(XF, xf(0, false, 5, 0, true, false, true));
    g.record(XF, xf(5, false, 2, 1, true, true)); // column header
    g.record(XF, xf(5, false, 1, 1, true, true));
    g.record(XF, xf(0, false, 2, 1, true, false)); // cells
    g.record(XF, xf(0, false, 1, 1, true, false));
    g.record(XF, xf(6, false, 2, 1, true, false)); // "BAD"
    Biff style;
    style.u16(0x8000);
    style.u8(0);
    style.u8(0xFF);
    g.record(STYLE, style);
    Biff sheet;
    sheet.u32(0); // position of the sheet's BOF, patched below
    sheet.u8(0);
    sheet.u8(0);
    sheet.shortText(QStringLiteral("Report"));
    const qsizetype sheetPositionAt = g.size() + 4;
    g.record(BOUNDSHEET, sheet);
    g.record(EOF_, Biff());
    g.patchU32(sheetPositionAt, quint32(g.size()));
    writeSheet(g, report);
    return g.data();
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

QByteArray ReportXls(const HistoryReport &report)
{
    static std::once_flag gsfReady;
    std::call_once(gsfReady, [] { gsf_init(); });

    const QByteArray stream = workbookStream(report);
    GObject memory(gsf_output_memory_new());
    GsfOutput *sink = GSF_OUTPUT(memory.ptr);
    {
        GObject ole(gsf_outfile_msole_new(sink));
        GsfOutfile *outfile = GSF_OUTFILE(ole.ptr);
        GObject workbook(gsf_outfile_new_child(outfile, "Workbook", FALSE));
        GsfOutput *out = GSF_OUTPUT(workbook.ptr);
        const bool written = gsf_output_write(out, size_t(stream.size()),
                                              reinterpret_cast<const guint8 *>(stream.constData()));
        const bool closed = gsf_output_close(out) && gsf_output_close(GSF_OUTPUT(outfile));
        if (!written || !closed)
            throw ReportError("The Excel workbook could not be assembled.");
    }
    const gsize size = size_t(gsf_output_size(sink));
    const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
}

} // namespace varnis
