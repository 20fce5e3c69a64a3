// Resize rules of the main window: the numbers themselves, and the window applying them.
#include "MainWindowFixture.h"

#include "mainwin/LayoutRules.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <functional>

namespace varnis::test
{
namespace
{

// The cases pin the rules with numbers: 213 splits into three rows of 71, and 100 splits into 33,
// 33 and 34. Every expected font height (31 for 71, 37 for 84, 14 for 33, 45 for 100, 0 for 0)
// matches 45 percent of the row height rounded down.
TEST(LayoutRules, RowsAndFontsFollowThePanelHeight)
{
    // One case is a result panel height, the three row heights expected from it, and the value
    // font height expected for the first row.
    struct Case {
        int panel, row0, row1, row2, font;
    } cases[] = {
        {213, 71, 71, 71, 31}, // client area 439 with the heat-sink bar
        {252, 84, 84, 84, 37}, // without it
        {100, 33, 33, 34, 14}, // the last row takes the remainder
        {2, 0, 0, 2, 0},
    };
    for (const Case &c : cases) {
        // The panel height is streamed into each expectation so that a failure names its case.
        const layout::RowHeights rows = layout::resultRowHeights(c.panel);
        EXPECT_EQ(rows.row0, c.row0) << c.panel;
        EXPECT_EQ(rows.row1, c.row1) << c.panel;
        EXPECT_EQ(rows.row2, c.row2) << c.panel;
        EXPECT_EQ(layout::valueFontHeight(rows.row0), c.font) << c.panel;
    }
    EXPECT_EQ(layout::valueFontHeight(100), 45);
    // The same 439-pixel client area leaves 213 for the result panel with the heat-sink bar shown
    // and 252 without it, a difference of 39.
    EXPECT_EQ(layout::resultPanelHeight(439, true), 213);
    EXPECT_EQ(layout::resultPanelHeight(439, false), 252);
}

TEST(LayoutRules, MeasureButtonTakesNinetyPercentCentred)
{
    // The expected numbers agree with 90 percent rounded down, centred with the left offset
    // rounded down: 343 gives width 308 (from 308.7) and left (343 - 308) / 2 = 17; 100 gives 90
    // and 5.
    const layout::HorizontalSpan s = layout::measureButtonSpan(343);
    EXPECT_EQ(s.width, 308);
    EXPECT_EQ(s.left, 17);
    const layout::HorizontalSpan t = layout::measureButtonSpan(100);
    EXPECT_EQ(t.width, 90);
    EXPECT_EQ(t.left, 5);
    // A 25-high item in a 39-high panel starts at (39 - 25) / 2 = 7.
    EXPECT_EQ(layout::centredTop(39, 25), 7);
    EXPECT_EQ(layout::leftHalfWidth(657), 328); // of the outer width, frame included
}

// Where a label's text is inked, in the coordinates of `to`.
QRect inkRect(const QLabel *label, const QWidget *to)
{
    // The text is placed as one line of its natural size inside the contents rect, following the
    // label's own alignment, so the result matches where QLabel draws it.
    const QFontMetrics fm(label->font());
    const QRect line = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), fm.size(0, label->text()),
                                           label->contentsRect());
    // tightBoundingRect is measured from the baseline, so the ascent is added to move the box from
    // the line's top to the baseline.
    const QRect ink = fm.tightBoundingRect(label->text()).translated(line.left(), line.top() + fm.ascent());
    // Only the top-left corner is mapped; the size carries over because mapping between widgets
    // only translates.
    return QRect(label->mapTo(to, ink.topLeft()), ink.size());
}

// Adds helpers that set the window size by its client area, so the expected numbers do not depend
// on the menu bar's height.
class WindowLayout : public MainWindowTest
{
protected:
    // Sizes the window so that its client area (below the menu bar) is w x h.
    void setClientArea(int w, int h)
    {
        // Showing and settling first gives the menu bar its real height before that height is
        // added to the requested one.
        form().show();
        settle();
        form().resize(w, h + form().menuBar()->height());
        settle();
    }
    // The central widget plus the status bar is everything below the menu bar, so this reads back
    // what setClientArea aimed for.
    int clientHeight() { return form().centralWidget()->height() + form().statusBar()->height(); }
};

TEST_F(WindowLayout, ResultRowsAndFontsWithAndWithoutTheHeatSinkBar)
{
    start();
    form().PanelHeatSink->setVisible(true);
    setClientArea(650, 439);
    ASSERT_EQ(clientHeight(), 439);
    // 439 with the bar shown gives 213, then three rows of 71 and a font of 31, as in the rule
    // test.
    EXPECT_EQ(form().PanelMesLabel->height(), 213);
    for (QWidget *row : {form().Panel1_0, form().Panel1_1, form().Panel1_2})
        EXPECT_EQ(row->height(), 71) << row->objectName().toStdString();
    for (QLabel *l :
         {form().LabelTK, form().LabelTC, form().LabelTime, form().LabelR, form().LabelDT, form().LabelZ})
        EXPECT_EQ(l->font().pixelSize(), 31) << l->objectName().toStdString();
    // The measured resistance keeps a fixed pixel size whatever the window size.
    EXPECT_EQ(form().LabelRR->font().pixelSize(), 16); // does not follow the window

    // Hiding the bar gives its height back to the result panel without resizing the window.
    form().PanelHeatSink->setVisible(false);
    settle();
    EXPECT_EQ(form().PanelMesLabel->height(), 252);
    for (QWidget *row : {form().Panel1_0, form().Panel1_1, form().Panel1_2})
        EXPECT_EQ(row->height(), 84);
    for (QLabel *l :
         {form().LabelTK, form().LabelTC, form().LabelTime, form().LabelR, form().LabelDT, form().LabelZ})
        EXPECT_EQ(l->font().pixelSize(), 37) << l->objectName().toStdString();
}

// Each panel resized on its own lays out what it holds at once, by the rules above; checked before any
// layout of its parent can put it back.
TEST_F(WindowLayout, EachPanelLaysOutWhatItHoldsWhenResizedOnItsOwn)
{
    start();
    form().PanelHeatSink->setVisible(true); // shows RzPanel6 and its Apply button
    setClientArea(650, 439);
    TForm1 &f = form();
    // The two halves share this parent, which places them side by side.
    QWidget *halves = f.Panel2->parentWidget();
    // Builds a check that a row's left group starts at x 0 with the rule's width and its right
    // group fills the rest, both at full row height.
    const auto rowLaidOut = [](QWidget *row, QWidget *left, QWidget *right) {
        return [=] {
            const int lw = layout::leftGroupWidth(row->width());
            return left->geometry() == QRect(0, 0, lw, row->height()) &&
                   right->geometry() == QRect(lw, 0, row->width() - lw, row->height());
        };
    };
    // valueFontHeight can return 0 (a 2-pixel panel gives 0), and a pixel size must be positive,
    // so the window is expected to clamp to 1.
    const auto fontFits = [](QGroupBox *group, QLabel *label) {
        return [=] {
            return label->font().pixelSize() == std::max(1, layout::valueFontHeight(group->height()));
        };
    };
    // Pairs a widget with a predicate saying whether its children sit where the rules put them for
    // its current size.
    struct Case {
        QWidget *panel;
        std::function<bool()> laidOut;
    };
    const Case cases[] = {
        {halves,
         [&] {
             // Panel2 takes the full height at the left and Panel1 takes the remaining width.
             return f.Panel2->height() == halves->height() &&
                    f.Panel1->geometry() ==
                        QRect(f.Panel2->width(), 0, halves->width() - f.Panel2->width(), halves->height());
         }},
        {f.PanelMesLabel,
         [&] {
             // The three rows are stacked from the top, each at the full panel width.
             const int w = f.PanelMesLabel->width();
             const layout::RowHeights rows = layout::resultRowHeights(f.PanelMesLabel->height());
             return f.Panel1_0->geometry() == QRect(0, 0, w, rows.row0) &&
                    f.Panel1_1->geometry() == QRect(0, rows.row0, w, rows.row1) &&
                    f.Panel1_2->geometry() == QRect(0, rows.row0 + rows.row1, w, rows.row2);
         }},
        {f.Panel1_0, rowLaidOut(f.Panel1_0, f.RzGroupBox3, f.RzGroupBox7)},
        {f.Panel1_1, rowLaidOut(f.Panel1_1, f.RzGroupBox4, f.RzGroupBox6)},
        {f.Panel1_2, rowLaidOut(f.Panel1_2, f.RzGroupBox5, f.RzGroupBox9)},
        {f.RzGroupBox3, fontFits(f.RzGroupBox3, f.LabelTK)},
        {f.RzGroupBox7, fontFits(f.RzGroupBox7, f.LabelTC)},
        {f.RzGroupBox4, fontFits(f.RzGroupBox4, f.LabelTime)},
        {f.RzGroupBox6,
         [&, font = fontFits(f.RzGroupBox6, f.LabelR)] {
             // The measured resistance is also pinned to the bottom-right corner: QRect::right()
             // is x + width - 1, so the label ends 5 pixels from the right edge and 4 from the
             // bottom.
             return font() && f.LabelRR->geometry().right() == f.RzGroupBox6->width() - 5 &&
                    f.LabelRR->geometry().bottom() == f.RzGroupBox6->height() - 4;
         }},
        {f.RzGroupBox5, fontFits(f.RzGroupBox5, f.LabelDT)},
        {f.RzGroupBox9, fontFits(f.RzGroupBox9, f.LabelZ)},
        {f.RzGroupBox8,
         [&] {
             const layout::HorizontalSpan span = layout::measureButtonSpan(f.RzGroupBox8->width());
             return f.MButton->x() == span.left && f.MButton->width() == span.width;
         }},
        {f.RzPanel6,
         [&] {
             // The Apply button is centred vertically in RzPanel6.
             return f.AppHSButton->y() == layout::centredTop(f.RzPanel6->height(), f.AppHSButton->height());
         }},
    };
    for (const Case &c : cases) {
        // The check before the resize proves the starting layout, so a pass after the resize
        // cannot come from an earlier layout.
        ASSERT_TRUE(c.laidOut()) << "before: " << c.panel->objectName().toStdString();
        // Enough to change every rule's outcome: widths, row heights, font heights, centring.
        c.panel->resize(c.panel->width() + 41, c.panel->height() + 17);
        // This check runs before any event is processed, so the panel must lay itself out inside
        // its own resize handling.
        EXPECT_TRUE(c.laidOut()) << c.panel->objectName().toStdString();
        // Settling lets the parent restore the panel's size before the next case measures it.
        settle();
    }
}

TEST_F(WindowLayout, HalvesGroupsAndButtonFollowTheWidth)
{
    start();
    form().show();
    settle();
    // Chosen so that the right half is 345 wide: the left half is half of the outer width, frame included.
    const int frame = form().frameGeometry().width() - form().width();
    setClientArea(690 + frame, 439);
    // The left half takes half of the outer width; each row's left group half of the row.
    EXPECT_EQ(form().Panel2->width(), form().frameGeometry().width() / 2);
    EXPECT_EQ(form().RzGroupBox3->width(), form().Panel1_0->width() / 2);
    // The right group takes width - width / 2, so an odd row width gives the spare pixel to the
    // right.
    EXPECT_EQ(form().RzGroupBox7->width(), form().Panel1_0->width() - form().Panel1_0->width() / 2);
    EXPECT_EQ(form().RzGroupBox5->width(), form().Panel1_2->width() / 2);
    EXPECT_EQ(form().RzGroupBox2->height(), 144);
    EXPECT_EQ(form().RzGroupBox8->height(), 144);

    // The control group is what is left of the right half inside its bevel: 343 wide here.
    ASSERT_EQ(form().RzGroupBox8->width(), 343);
    // These are the rule's numbers for a 343-wide group, as checked in
    // MeasureButtonTakesNinetyPercentCentred.
    EXPECT_EQ(form().MButton->width(), 308);
    EXPECT_EQ(form().MButton->x(), 17);
    EXPECT_EQ(form().MButton->height(), 41);
    EXPECT_EQ(form().MButton->y(), 88);

    setClientArea(800, 500);
    // At a size with no hand-worked numbers, the button is compared with the rule itself.
    const layout::HorizontalSpan span = layout::measureButtonSpan(form().RzGroupBox8->width());
    EXPECT_EQ(form().MButton->width(), span.width);
    EXPECT_EQ(form().MButton->x(), span.left);
}

TEST_F(WindowLayout, LeftHalfFollowsTheWindowBackDownAfterGrowing)
{
    start();
    setClientArea(650, 439);
    // The window width at the design client area is the reference for the width checks after
    // maximising.
    const int designWidth = form().width();
    // Maximising and restoring: a far wider window, then the design size again.
    for (int width : {1724, 650, 900, 700}) {
        setClientArea(width, 439);
        EXPECT_EQ(form().width(), width);
        EXPECT_EQ(form().Panel2->width(), form().frameGeometry().width() / 2) << width;
        // Panel1 starts where Panel2 ends and takes the rest of the central widget.
        EXPECT_EQ(form().Panel1->x(), form().Panel2->width()) << width;
        EXPECT_EQ(form().Panel1->width(), form().centralWidget()->width() - form().Panel2->width()) << width;
    }
    // A real maximise and restore must also leave nothing behind that keeps the window or its left
    // half wider.
    form().showMaximized();
    settle();
    form().showNormal();
    settle();
    setClientArea(650, 439);
    EXPECT_EQ(form().width(), designWidth);
    EXPECT_EQ(form().Panel2->width(), form().frameGeometry().width() / 2);
}

TEST_F(WindowLayout, MeasuredResistanceKeepsClearOfTheReducedOneWithTheHeatSinkBar)
{
    start();
    form().PanelHeatSink->setVisible(true);
    setClientArea(650, 439);
    // With the bar shown, the reduced resistance gets the 31-pixel font that shares RzGroupBox6
    // with the fixed-size measured value.
    ASSERT_EQ(form().LabelR->font().pixelSize(), 31);
    // The values give texts of different widths and digit layouts.
    for (double R : {2.15, 12.3, 0.456}) {
        MeasurementResults &r = station().results;
        r.Ta = 23.4;
        r.R = R;
        form().ShowResults();
        settle();
        ASSERT_FALSE(form().LabelRR->text().isEmpty());
        // Both ink boxes are taken in the group's coordinates so they can be compared with each
        // other and with the group's rect.
        const QRect reduced = inkRect(form().LabelR, form().RzGroupBox6);
        const QRect measured = inkRect(form().LabelRR, form().RzGroupBox6);
        EXPECT_FALSE(reduced.intersects(measured)) << R;
        // Both stay inside their box.
        EXPECT_TRUE(form().RzGroupBox6->rect().contains(reduced)) << R;
        EXPECT_TRUE(form().RzGroupBox6->rect().contains(measured)) << R;
    }
}

TEST_F(WindowLayout, ChartAxisTitlesWholeAtTheDesignSizeWithTheHeatSinkBar)
{
    start();
    form().PanelHeatSink->setVisible(true);
    setClientArea(650, 439);
    // Only visible text items count, so a title the chart has hidden is not found.
    const QStringList texts = chartTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Seeback voltage, mV")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("time, sec"))) << texts.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace varnis::test
