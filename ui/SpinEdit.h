// Spin edit with the behaviour the option handlers rely on: range, rounding and change on shown text.
//
// Setting a value brings it into the range, shows it rounded half away from zero to the edit's decimals,
// and raises changed() whenever the shown text changes. value() is the number shown, not the one set.
// A typed value outside the range stays as typed until the focus leaves the edit.
#pragma once

#include <QAbstractSpinBox>

class QMenu;

namespace varnis
{

class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    void setRange(double minimum, double maximum);
    void setMinimum(double minimum);
    // Lowering the maximum leaves the value as it is; the owner brings it down when it has to.
    void setMaximum(double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setIncrement(double step) { m_step = step; }
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    void setTypingAllowed(bool on);
    void setDecimalSeparator(QChar sep);
    // The context menu shown in place of the editor's own one (RefTEdit's PopupMenu1).
    void setPopupMenu(QMenu *menu) { m_popup = menu; }

    double value() const;
    void setValue(double value);

    // The shown text of a value: rounded half away from zero to the given decimals.
    static QString formatValue(double value, int decimals, QChar sep);

    void stepBy(int steps) override; // the arrow buttons and keys

signals:
    void changed(); // OnChange: the shown text changed

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onTextChanged(const QString &text);
    bool parse(const QString &text, double &out) const;

    double m_min = 0, m_max = 100, m_step = 1;
    int m_decimals = 0;
    QChar m_sep = QLatin1Char('.');
    double m_lastValue = 0;
    QString m_shown;
    QMenu *m_popup = nullptr;
};

} // namespace varnis
