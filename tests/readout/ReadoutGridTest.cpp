// What the history grid draws: each cell's text whole inside its cell, row numbers and header included, at
// the widths that column 0 takes from the row numbers.
#include "ReadoutWindowFixture.h"

#include <QFile>
#include <QFontInfo>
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
            texts.append({item.text(), m_transform.mapRect(box), QFontInfo(item.font()).pixelSize()});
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

    // The texts the grid paints when drawn with the given cell scrolled into view, as the operator would.
    QList<DrawnText> drawGridShowing(const QModelIndex &cell)
    {
        grid().scrollTo(cell);
        TextRecorder recorder(grid().viewport()->size());
        grid().viewport()->render(&recorder);
        return recorder.texts();
    }

    // Whether the cell shows its whole text: painted unabridged, starting and ending inside the cell, and
    // when `gridFont`, in the grid's 8-point font of 11 pixels.
    ::testing::AssertionResult drawnWhole(int column, int row, bool gridFont = true)
    {
        const QString expected = grid().Cells(column, row);
        const QModelIndex index = grid().model()->index(row, column);
        const QList<DrawnText> drawn = drawGridShowing(index);
        const QRect cell = grid().visualRect(index);
        QStringList seen;
        for (const DrawnText &t : drawn) {
            if (!cell.contains(t.box.center().toPoint()))
                continue;
            if (t.text == expected && t.box.left() >= cell.left() - 0.01 &&
                t.box.right() <= cell.right() + 1.01 && (!gridFont || t.pixelSize == 11))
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
};

struct GridCase {
    const char *name;
    int readings;
    int numberWidth; // column 0 as the row numbers size it
};

class ReadoutGridWhole : public ReadoutGridDrawing, public ::testing::WithParamInterface<GridCase>
{
};

TEST_P(ReadoutGridWhole, RowNumbersAndHeaderAreDrawnWhole)
{
    const GridCase &c = GetParam();
    showWithReadings(c.readings);
    ASSERT_EQ(grid().columnWidth(0), c.numberWidth);
    // "No" is wider than one digit: beside one-digit row numbers it alone may be drawn smaller.
    EXPECT_TRUE(drawnWhole(0, 0, c.numberWidth > 9));
    for (int column = 1; column < 5; ++column)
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
                         ::testing::Values(GridCase{"Row1", 1, 9}, GridCase{"Row9", 9, 9},
                                           GridCase{"Row10", 10, 19}, GridCase{"Row99", 99, 19},
                                           GridCase{"Row100", 100, 28}),
                         [](const ::testing::TestParamInfo<GridCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace varnis::test
