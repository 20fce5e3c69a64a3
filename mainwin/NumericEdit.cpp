// Numeric edit of the main window: pattern display, lenient reading, range applied on leaving.
#include "mainwin/NumericEdit.h"

#include "core/Numbers.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace varnis
{

NumericEdit::NumericEdit(QWidget *parent) : QLineEdit(parent)
{
    // Digits, separators and signs only, as a numeric field takes them; whether they make a number is
    // decided when the value is read.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,+\\-eE]*")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumericEdit::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    m_hasRange = true;
}

double NumericEdit::value()
{
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        setValue(m_min);
        return m_min;
    }
    return TryParseReal(t).value_or(0.0);
}

void NumericEdit::setValue(double value)
{
    setText(FormatFloatPattern(m_pattern, value, m_sep));
}

void NumericEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyUp();
}

void NumericEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_hasRange || isReadOnly() || (m_rangeForTypedOnly && !isModified()))
        return;
    const double v = value();
    if (v < m_min)
        setValue(m_min);
    else if (v > m_max)
        setValue(m_max);
}

} // namespace varnis
