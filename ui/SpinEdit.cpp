// Spin edit with the range, rounding and change-event rules of the main window's option edits.
#include "ui/SpinEdit.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <cmath>

namespace varnis
{

// m_shown is set before the text, so the textChanged caused by the first setText matches it and
// raises no changed() at construction.
SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::onTextChanged);
    m_shown = formatValue(0, m_decimals, m_sep);
    lineEdit()->setText(m_shown);
}

// The new bounds do not clamp the value already shown; they apply at the next setValue, step or
// focus loss.
void SpinEdit::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
}

void SpinEdit::setMinimum(double minimum)
{
    m_min = minimum;
}

void SpinEdit::setMaximum(double maximum)
{
    m_max = maximum;
}

void SpinEdit::setDecimals(int decimals)
{
    m_decimals = decimals;
}

void SpinEdit::setTypingAllowed(bool on)
{
    lineEdit()->setReadOnly(!on);
}

void SpinEdit::setDecimalSeparator(QChar sep)
{
    m_sep = sep;
}

QString SpinEdit::formatValue(double value, int decimals, QChar sep)
{
    const double scale = std::pow(10.0, decimals);
    // Round the decimal form the operator reads (23.45 -> 23.5), not the binary one just below it.
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    double rounded = std::round(scaled);
    if (rounded == 0)
        rounded = 0; // no "-0"
    QString text = QString::number(rounded / scale, 'f', decimals);
    if (sep != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), sep);
    return text;
}

// Accepts '.', ',' or the set separator; out is left untouched when the text is not a finite
// number.
bool SpinEdit::parse(const QString &text, double &out) const
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (m_sep != QLatin1Char('.') && m_sep != QLatin1Char(','))
        t.replace(m_sep, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v))
        out = v;
    return ok && std::isfinite(v);
}

// Reads the shown text and falls back to the last parsable value while the text cannot be read.
double SpinEdit::value() const
{
    double v = m_lastValue;
    parse(m_shown, v);
    return v;
}

// Non-finite values are ignored; the text is set only when it differs, so one call raises at most
// one changed().
void SpinEdit::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    if (value < m_min)
        value = m_min;
    if (value > m_max)
        value = m_max;
    const QString text = formatValue(value, m_decimals, m_sep);
    if (text != lineEdit()->text())
        lineEdit()->setText(text); // onTextChanged raises changed()
}

// m_lastValue keeps the last parsable text, and changed() fires for every new text, including
// unreadable ones such as "-".
void SpinEdit::onTextChanged(const QString &text)
{
    double v;
    if (parse(text, v))
        m_lastValue = v;
    if (text == m_shown)
        return;
    m_shown = text;
    emit changed();
}

// The sum goes through setValue, so a step past a bound stops at the bound.
void SpinEdit::stepBy(int steps)
{
    setValue(value() + steps * m_step);
}

// An arrow is enabled only while the value is strictly inside the bound on its side.
QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled flags = StepNone;
    const double v = value();
    if (v < m_max)
        flags |= StepUpEnabled;
    if (v > m_min)
        flags |= StepDownEnabled;
    return flags;
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    // Any number may be typed, also outside the range; the range applies when the focus leaves.
    const QString t = input.trimmed();
    // Empty and "-" are partial entries the operator is still typing.
    if (t.isEmpty() || t == QLatin1String("-"))
        return QValidator::Intermediate;
    // An edit of whole numbers takes no decimal separator at all.
    const bool fractions = m_decimals > 0;
    for (QChar c : t) {
        const bool separator = c == QLatin1Char('.') || c == QLatin1Char(',') || c == m_sep;
        if (!c.isDigit() && c != QLatin1Char('-') && !(separator && fractions))
            return QValidator::Invalid;
    }
    double v;
    // Text that passes the character check but does not parse, such as "--" or "1.2.3", stays
    // Intermediate.
    return parse(t, v) ? QValidator::Acceptable : QValidator::Intermediate;
}

// Unparsable text is replaced by the last good value in the edit's own form.
void SpinEdit::fixup(QString &input) const
{
    double v;
    if (!parse(input, v))
        input = formatValue(m_lastValue, m_decimals, m_sep);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    double v = m_lastValue;
    parse(lineEdit()->text(), v);
    setValue(v); // brings a typed value into the range and shows it in the edit's form
}

// m_popup, when set, replaces the standard context menu.
void SpinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popup) {
        m_popup->exec(event->globalPos());
        event->accept();
        return;
    }
    QAbstractSpinBox::contextMenuEvent(event);
}

} // namespace varnis
