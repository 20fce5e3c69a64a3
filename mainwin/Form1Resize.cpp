// The main window's resize rules: the left half, the result rows, the value fonts, the Measure button
// and the heat-sink Apply button follow the sizes their parents get.
#include "mainwin/Form1Unit.h"

#include "mainwin/LayoutRules.h"

#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <functional>

namespace varnis
{

namespace
{

// Runs the resize handler of each watched panel once per resize event of that panel.
class PanelResizeFilter : public QObject
{
public:
    // QHash::insert replaces any handler already stored for the same panel, so a panel has at most
    // one handler here.
    void watch(QWidget *panel, std::function<void()> handler)
    {
        m_handlers.insert(panel, std::move(handler));
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The handler runs before the panel handles the resize itself; returning false below lets
        // the panel still receive the event.
        if (event->type() == QEvent::Resize)
            if (const auto it = m_handlers.constFind(watched); it != m_handlers.constEnd())
                it.value()();
        return false;
    }

private:
    QHash<QObject *, std::function<void()>> m_handlers;
};

} // namespace

void TForm1::watchPanelResizes()
{
    // The filter has no Qt parent: the unique_ptr owns it, and it is moved into m_panelResizes at
    // the end so it lives as long as the window keeps that member.
    auto filter = std::make_unique<PanelResizeFilter>();
    const auto watch = [this, &filter](QWidget *panel, void (TForm1::*handler)()) {
        // The member pointer is bound to this window here, so the filter only stores plain
        // callables.
        filter->watch(panel, [this, handler] { (this->*handler)(); });
    };
    // The halves' container is watched too, so a change to its size alone re-places the halves
    // with the last stored left-half width.
    watch(Panel2->parentWidget(), &TForm1::placeHalves);
    watch(PanelMesLabel, &TForm1::PanelMesLabelResize);
    watch(Panel1_0, &TForm1::Panel1_0Resize);
    watch(Panel1_1, &TForm1::Panel1_1Resize);
    watch(Panel1_2, &TForm1::Panel1_2Resize);
    watch(RzGroupBox3, &TForm1::RzGroupBox3Resize);
    watch(RzGroupBox7, &TForm1::RzGroupBox7Resize);
    watch(RzGroupBox4, &TForm1::RzGroupBox4Resize);
    watch(RzGroupBox6, &TForm1::RzGroupBox6Resize);
    watch(RzGroupBox5, &TForm1::RzGroupBox5Resize);
    watch(RzGroupBox9, &TForm1::RzGroupBox9Resize);
    watch(RzGroupBox8, &TForm1::RzGroupBox8Resize);
    watch(RzPanel6, &TForm1::RzPanel6Resize);
    m_panelResizes = std::move(filter);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first; the halves are then re-placed from the new frame width.
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    // The width is stored and not passed along, because placeHalves also runs from the container's
    // own resize and must reuse it there.
    m_leftHalfWidth = layout::leftHalfWidth(frameGeometry().width());
    placeHalves();
}

void TForm1::placeHalves()
{
    const QWidget *halves = Panel2->parentWidget();
    Panel2->setGeometry(0, 0, m_leftHalfWidth, halves->height());
    // std::max keeps Panel1's width at zero, not negative, when the container is narrower than the
    // left half.
    Panel1->setGeometry(m_leftHalfWidth, 0, std::max(0, halves->width() - m_leftHalfWidth), halves->height());
}

void TForm1::PanelMesLabelResize()
{
    const int w = PanelMesLabel->width();
    // The rows are stacked top to bottom. Each row's new size fires its own resize handler, which
    // splits it into two group boxes; their resizes in turn refit the value fonts.
    const layout::RowHeights rows = layout::resultRowHeights(PanelMesLabel->height());
    Panel1_0->setGeometry(0, 0, w, rows.row0);
    Panel1_1->setGeometry(0, rows.row0, w, rows.row1);
    Panel1_2->setGeometry(0, rows.row0 + rows.row1, w, rows.row2);
}

void TForm1::layoutResultRow(QWidget *row, QGroupBox *left, QGroupBox *right)
{
    const int w = row->width();
    const int lw = layout::leftGroupWidth(w);
    left->setGeometry(0, 0, lw, row->height());
    // The right box takes the remainder, so the two boxes together always fill the row's width.
    right->setGeometry(lw, 0, w - lw, row->height());
}

void TForm1::Panel1_0Resize()
{
    layoutResultRow(Panel1_0, RzGroupBox3, RzGroupBox7);
}

void TForm1::Panel1_1Resize()
{
    layoutResultRow(Panel1_1, RzGroupBox4, RzGroupBox6);
}

void TForm1::Panel1_2Resize()
{
    layoutResultRow(Panel1_2, RzGroupBox5, RzGroupBox9);
}

void TForm1::fitValueFont(QGroupBox *group, QLabel *label)
{
    QFont f = label->font();
    // A pixel size must be positive, so a very short box still gets a 1-pixel font, not 0 or less.
    f.setPixelSize(std::max(1, layout::valueFontHeight(group->height())));
    label->setFont(f);
}

void TForm1::RzGroupBox3Resize()
{
    fitValueFont(RzGroupBox3, LabelTK);
}

void TForm1::RzGroupBox7Resize()
{
    fitValueFont(RzGroupBox7, LabelTC);
}

void TForm1::RzGroupBox4Resize()
{
    fitValueFont(RzGroupBox4, LabelTime);
}

void TForm1::RzGroupBox6Resize()
{
    fitValueFont(RzGroupBox6, LabelR);
    // LabelR's new font does not move LabelRR, so it is placed again against the box's new size.
    placeLabelRR();
}

void TForm1::placeLabelRR()
{
    // LabelRR sizes itself to its text and keeps to the box's bottom right corner.
    LabelRR->adjustSize();
    // This keeps a 4-pixel right margin and a 3-pixel bottom margin; for a 200×100 box and a 40×15
    // label it moves to (156, 82).
    LabelRR->move(RzGroupBox6->width() - LabelRR->width() - 4, RzGroupBox6->height() - LabelRR->height() - 3);
}

void TForm1::RzGroupBox5Resize()
{
    fitValueFont(RzGroupBox5, LabelDT);
}

void TForm1::RzGroupBox9Resize()
{
    fitValueFont(RzGroupBox9, LabelZ);
}

void TForm1::RzGroupBox8Resize()
{
    const layout::HorizontalSpan span = layout::measureButtonSpan(RzGroupBox8->width());
    // Only the horizontal span follows the box; the button keeps its top and height.
    MButton->setGeometry(span.left, MButton->y(), span.width, MButton->height());
}

void TForm1::RzPanel6Resize()
{
    // Only the top changes, to centre the button vertically in RzPanel6; its x stays.
    AppHSButton->move(AppHSButton->x(), layout::centredTop(RzPanel6->height(), AppHSButton->height()));
}

} // namespace varnis
