// The polarity lamp of the status bar.
#include "mainwin/PolarityLamp.h"

#include <QPainter>

namespace varnis
{

PolarityLamp::PolarityLamp(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void PolarityLamp::setLit(bool lit)
{
    // Setting the same state again skips the repaint.
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void PolarityLamp::setOffColor(const QColor &color)
{
    m_offColor = color;
    update();
}

void PolarityLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_lit ? m_litColor : m_offColor;
    // The highlight sits up and left of the centre, at 0.38 and 0.35 of the size with a radius of
    // 0.6 of the width, so the lamp looks domed; the 1.5-pixel inset keeps the 1-pixel rim inside
    // the widget.
    QRadialGradient g(QPointF(width() * 0.38, height() * 0.35), width() * 0.6);
    g.setColorAt(0, fill.lighter(160));
    g.setColorAt(1, fill.darker(115));
    p.setBrush(g);
    p.setPen(QPen(fill.darker(170), 1));
    p.drawEllipse(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

} // namespace varnis
