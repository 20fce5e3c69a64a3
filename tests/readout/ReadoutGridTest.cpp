// What the history grid draws: each cell's text whole inside its cell at the grid's font, clear of the grid
// lines, row numbers and header included; the header row stays in place while the rows scroll.
#include "ReadoutWindowFixture.h"

#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTransform>

namespace varnis::test
{
namespace
{

struct DrawnText {
    QString text;
    QRectF box; // in the device's coordinates: from the pen position over the text's advance, baseline high
    int pixelSize;
    QRegion clip; // where the widget that drew it may paint, in the device's coordinates
};

// A paint device that draws nothing and keeps every piece of text painted on it, where it went.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<DrawnText> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent());
            texts.append(
                {item.text(), m_transform.mapRect(box), QFontInfo(item.font()).pixelSize(), systemClip()});
        }
        Type type() const override { return User; }

        QList<DrawnText> texts;

    private:
        QTransform m_transform;
    };

    QSize m_size;
    mutable Engine m_engine;
};

class ReadoutGridDrawing : public ReadoutWindowTest
{
protected:
    // Drawn as the program draws it: in its visual style.
    void SetUp() override
    {
        ReadoutWindowTest::SetUp();
        QFile style(QStringLiteral(":/styles/IcebergClassico.qss"));
        ASSERT_TRUE(style.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    void TearDown() override
    {
        ReadoutWindowTest::TearDown();
        qApp->setStyleSheet(QString());
    }

    // History shown (which writes its header) and `readings` readings delivered as DataTR hands them on.
    void showWithReadings(int readings)
    {
        start();
        form().N4Click();
        for (int i = 0; i < readings; ++i)
            form().DataTRStringPacket("23.4 1.234");
        ASSERT_EQ(grid().RowCount(), readings + 2);
    }

    // The texts the grid shows, its fixed header row included, when drawn as it stands: a row partly scrolled
    // out of sight may be painted, but what lies outside its widget's area is not seen.
    QList<DrawnText> drawGrid()
    {
        TextRecorder recorder(grid().size());
        grid().render(&recorder);
        QList<DrawnText> shown;
        for (const DrawnText &t : recorder.texts())
            if (t.clip.contains(t.box.center().toPoint()))
                shown.append(t);
        return shown;
    }

    // A cell's area in the grid's coordinates, without the grid lines at its right and bottom: row 0 in the
    // header, the others in the scrolled area.
    QRect cellRect(int column, int row)
    {
        if (row == 0) {
            const QHeaderView *header = grid().horizontalHeader();
            const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column) - 1,
                                header->height() - 1);
            return section.translated(header->viewport()->mapTo(&grid(), QPoint(0, 0)));
        }
        const QRect cell = grid().visualRect(grid().model()->index(row, column));
        return cell.translated(grid().viewport()->mapTo(&grid(), QPoint(0, 0)));
    }

    // Whether the cell shows its whole text as drawn now: painted unabridged in the grid's 8-point font of 11
    // pixels, inside the cell and at least a pixel clear of the grid lines and the frame.
    ::testing::AssertionResult drawnWhole(const QList<DrawnText> &drawn, int column, int row)
    {
        const QString expected = grid().Cells(column, row);
        const QRect cell = cellRect(column, row);
        QStringList seen;
        for (const DrawnText &t : drawn) {
            if (!cell.contains(t.box.center().toPoint()))
                continue;
            if (t.text == expected && t.box.left() >= cell.left() + 1 &&
                t.box.right() <= cell.right() + 0.01 && t.box.top() >= cell.top() &&
                t.box.bottom() <= cell.bottom() + 0.01 && t.pixelSize == 11)
                return ::testing::AssertionSuccess();
            seen.append(QStringLiteral("'%1' at %2..%3 in %4 px")
                            .arg(t.text)
                            .arg(t.box.left())
                            .arg(t.box.right())
                            .arg(t.pixelSize));
        }
        return ::testing::AssertionFailure()
               << "cell (" << column << ", " << row << ") '" << expected.toStdString() << "' spans "
               << cell.left() << ".." << cell.right() + 1 << ", drawn: " << seen.join(", ").toStdString();
    }

    ::testing::AssertionResult drawnWhole(int column, int row)
    {
        if (row > 0)
            grid().scrollTo(grid().model()->index(row, column));
        return drawnWhole(drawGrid(), column, row);
    }
};

struct GridCase {
    const char *name;
    int readings;
};

class ReadoutGridWhole : public ReadoutGridDrawing, public ::testing::WithParamInterface<GridCase>
{
};

TEST_P(ReadoutGridWhole, RowNumbersAndHeaderAreDrawnWholeAtFullSize)
{
    const GridCase &c = GetParam();
    showWithReadings(c.readings);
    for (int column = 0; column < 5; ++column)
        EXPECT_TRUE(drawnWhole(column, 0));
    // The first and the last row, and the row before the last, each with its whole number.
    for (int row : {1, c.readings - 1, c.readings}) {
        if (row < 1)
            continue;
        EXPECT_TRUE(drawnWhole(0, row));
        EXPECT_TRUE(drawnWhole(4, row));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadoutGridWhole,
                         ::testing::Values(GridCase{"Row1", 1}, GridCase{"Row9", 9}, GridCase{"Row10", 10},
                                           GridCase{"Row99", 99}, GridCase{"Row100", 100}),
                         [](const ::testing::TestParamInfo<GridCase> &info) {
                             return std::string(info.param.name);
                         });

// The header written before any reading (History first) fits when the readings come, and the other way round.
TEST_F(ReadoutGridDrawing, HeaderWrittenAfterTheReadingsIsDrawnWhole)
{
    start();
    form().DataTRStringPacket("23.4 1.234");
    form().N4Click();
    const QList<DrawnText> drawn = drawGrid();
    EXPECT_TRUE(drawnWhole(drawn, 0, 0));
    EXPECT_TRUE(drawnWhole(drawn, 0, 1));
}

TEST_F(ReadoutGridDrawing, HeaderRowStaysAtTheTopWhenScrolledToTheEnd)
{
    showWithReadings(100);
    grid().scrollToBottom();
    const QList<DrawnText> drawn = drawGrid();
    const QRect headerArea = cellRect(0, 0).united(cellRect(4, 0));
    EXPECT_EQ(headerArea.top(), grid().frameWidth());
    for (int column = 0; column < 5; ++column)
        EXPECT_TRUE(drawnWhole(drawn, column, 0));
    // The rows did scroll: the last reading is drawn, the first is not, and no row is drawn over the header.
    EXPECT_TRUE(drawnWhole(drawn, 0, 100));
    for (const DrawnText &t : drawn) {
        EXPECT_NE(t.text, QStringLiteral("1"));
        if (headerArea.contains(t.box.center().toPoint())) {
            EXPECT_TRUE(QStringList({"No", "T, C", "R, Ohm", "Tr, C", "Rr, Ohm"}).contains(t.text))
                << t.text.toStdString();
        }
    }
}

} // namespace
} // namespace varnis::test
