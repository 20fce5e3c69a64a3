// Numeric edit: a number shown through a display pattern, read back from the text the operator sees.
//
// An empty text reads as the minimum (and then shows it), a text that holds no number reads as 0, and a
// value outside the range is brought into it only when the focus leaves the edit (no key event then).
#pragma once

#include <QLineEdit>

namespace varnis
{

class NumericEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumericEdit(QWidget *parent = nullptr);

    // A pattern such as "#0.####;(#0.####)": positive form, then the form of a negative value.
    void setDisplayPattern(const QString &pattern) { m_pattern = pattern; }
    QString displayPattern() const { return m_pattern; }
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { m_min = minimum; }
    void setDecimalSeparator(QChar sep) { m_sep = sep; }
    // When on, leaving the edit brings only a text the operator changed into the range; a text set by
    // the program (a loaded value) stays as it stands.
    void setRangeForTypedTextOnly(bool on) { m_rangeForTypedOnly = on; }

    // The number the text holds; an empty text shows and gives the minimum, no number gives 0.
    double value();
    void setValue(double value);

signals:
    void keyUp(); // a key was released while the edit had the focus

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_pattern = QStringLiteral("#0.##");
    double m_min = 0;
    double m_max = 0;
    bool m_hasRange = false;
    bool m_rangeForTypedOnly = false;
    QChar m_sep = QLatin1Char('.');
};

} // namespace varnis
