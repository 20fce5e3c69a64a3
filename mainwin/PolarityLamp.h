// The polarity lamp LED_Polarity: a round lamp that is lit in its own colour or shows its off colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace varnis
{

class PolarityLamp : public QWidget
{
    Q_OBJECT
public:
    explicit PolarityLamp(QWidget *parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return m_lit; }
    void setOffColor(const QColor &color);
    QColor offColor() const { return m_offColor; }
    QColor litColor() const { return m_litColor; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
    QColor m_litColor{0, 255, 0};
    QColor m_offColor{192, 192, 192};
};

} // namespace varnis
