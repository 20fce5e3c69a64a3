// The readout program's main window: Measure, the reply, the reference temperature and History.
#include "readout/Unit_MainProg.h"

#include "core/Dialogs.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "measure/calc/FigureOfMerit.h"
#include "readout/HistoryUnit.h"
#include "readout/ReadoutLink.h"
#include "readout/StringGrid.h"
#include "ui/SpinEdit.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <optional>

namespace varnis::readout
{

void TForm1::MButtonClick()
{
    // A second press while the handshake runs could not be sent (commands go one at a time): the button is
    // off until the handshake has ended, whatever its outcome, so that press is visibly refused.
    MButton->setEnabled(false);
    const struct Reenable {
        QPushButton *button;
        ~Reenable() { button->setEnabled(true); }
    } reenable{MButton};
    // The result is not looked at: a failed handshake shows nothing, and no reply follows.
    m_link->channel.SendCommand("ga");
}

double TForm1::parseReplyNumber(const QString &text) const
{
    const std::optional<double> value = TryParseReal(text, DecimalSep);
    if (!value)
        throw ConversionError(
            QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return *value;
}

void TForm1::DataTRStringPacket(const QByteArray &text)
{
    // 1. Both separators read as the system's.
    QString reply = QString::fromLatin1(text);
    reply.replace(QLatin1Char(','), DecimalSep);
    reply.replace(QLatin1Char('.'), DecimalSep);
    // 2.-3. The temperature up to the first blank (none: an empty, unreadable temperature), the rest is R.
    const qsizetype blank = reply.indexOf(QLatin1Char(' '));
    AmbientT = parseReplyNumber(blank < 0 ? QString() : reply.left(blank));
    const QString field = reply.mid(blank + 1);
    // 4. No resistance; any number, 0 and below included, is taken.
    if (field == QLatin1String("*R")) {
        m_dialogs->messageBox(QStringLiteral("Measuring failed. Check TE Cooler."), QStringLiteral("Error."),
                              MsgButtons::Ok, MsgIcon::Stop);
        if (!m_link->channel.busy())
            MButton->setEnabled(true);
        return;
    }
    // 5.
    MeasuredR = parseReplyNumber(field);
    // 6.
    const double refT = RefTEdit->value();
    LabelT1->setText(FormatFloatPattern(QStringLiteral("0.0"), AmbientT));
    LabelR1->setText(FormatFloatPattern(QStringLiteral("0.00"), MeasuredR));
    LabelT2->setText(FormatFloatPattern(QStringLiteral("0.0"), refT));
    const double reduced = ReduceToRefT(MeasuredR, refT, AmbientT);
    LabelR2->setText(FormatFloatPattern(QStringLiteral("0.00"), reduced));
    // 7. The history row, whether the history window is shown or not; its last row is always the empty one.
    if (HForm) {
        TStringGrid *grid = HForm->StringGrid;
        const int n = grid->RowCount() - 1;
        // Column 0 as wide as its header and the new row number need at the grid's font; it follows the
        // number of digits, and narrows again after New.
        const QString number = QString::number(n);
        grid->setColumnWidth(0,
                             std::max(grid->ColumnWidthFor(grid->Cells(0, 0)), grid->ColumnWidthFor(number)));
        grid->setCell(0, n, number);
        grid->setCell(1, n, FormatFloatPattern(QStringLiteral("0.0"), AmbientT));
        grid->setCell(2, n, FormatFloatPattern(QStringLiteral("0.00"), MeasuredR));
        grid->setCell(3, n, FormatFloatPattern(QStringLiteral("0.0"), refT));
        grid->setCell(4, n, FormatFloatPattern(QStringLiteral("0.00"), reduced));
        grid->setRowCount(n + 2);
        HForm->setSaved(false);
    }
    // 8. A reply handled inside a running handshake leaves the button to that handshake's end.
    if (!m_link->channel.busy())
        MButton->setEnabled(true);
}

void TForm1::RefTEditChange()
{
    if (!(MeasuredR > 0))
        return;
    const double refT = RefTEdit->value();
    LabelT2->setText(FormatFloatPattern(QStringLiteral("0.#"), refT));
    LabelR2->setText(FormatFloatPattern(QStringLiteral("0.##"), ReduceToRefT(MeasuredR, refT, AmbientT)));
}

void TForm1::T20C1Click()
{
    RefTEdit->setValue(20.0);
}

void TForm1::T301Click()
{
    RefTEdit->setValue(30.0);
}

void TForm1::AmbientT1Click()
{
    RefTEdit->setValue(AmbientT);
}

void TForm1::N4Click()
{
    if (!HForm)
        return;
    HForm->setVisible(!HForm->isVisible());
    HForm->writeHeader(THForm::HistoryHeader);
}

} // namespace varnis::readout
