// The main window's resize rules: the left half, the result rows, the value fonts, the Measure button
// and the heat-sink Apply button follow the sizes their parents get.
#include "history/HistoryPost.h"
#include "mainwin/Form1Unit.h"

#include "mainwin/LayoutRules.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace varnis
{

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == WM_HISTORYPOST) {
        bool handled = false;
        AppMessageHook(event, handled);
        return handled;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == Panel2->parentWidget())
            placeHalves();
        else if (watched == PanelMesLabel)
            PanelMesLabelResize();
        else if (watched == Panel1_0)
            Panel1_0Resize();
        else if (watched == Panel1_1)
            Panel1_1Resize();
        else if (watched == Panel1_2)
            Panel1_2Resize();
        else if (watched == RzGroupBox3)
            RzGroupBox3Resize();
        else if (watched == RzGroupBox7)
            RzGroupBox7Resize();
        else if (watched == RzGroupBox4)
            RzGroupBox4Resize();
        else if (watched == RzGroupBox6)
            RzGroupBox6Resize();
        else if (watched == RzGroupBox5)
            RzGroupBox5Resize();
        else if (watched == RzGroupBox9)
            RzGroupBox9Resize();
        else if (watched == RzGroupBox8)
            RzGroupBox8Resize();
        else if (watched == RzPanel6)
            RzPanel6Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    m_leftHalfWidth = layout::leftHalfWidth(frameGeometry().width());
    placeHalves();
}

void TForm1::placeHalves()
{
    const QWidget *halves = Panel2->parentWidget();
    Panel2->setGeometry(0, 0, m_leftHalfWidth, halves->height());
    Panel1->setGeometry(m_leftHalfWidth, 0, std::max(0, halves->width() - m_leftHalfWidth), halves->height());
}

void TForm1::PanelMesLabelResize()
{
    const int w = PanelMesLabel->width();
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
    placeLabelRR();
}

void TForm1::placeLabelRR()
{
    // LabelRR sizes itself to its text and keeps to the box's bottom right corner.
    LabelRR->adjustSize();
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
    MButton->setGeometry(span.left, MButton->y(), span.width, MButton->height());
}

void TForm1::RzPanel6Resize()
{
    AppHSButton->move(AppHSButton->x(), layout::centredTop(RzPanel6->height(), AppHSButton->height()));
}

} // namespace varnis
