// The old history text format.
#include "history/data/OldHistoryText.h"

#include "core/Numbers.h"
#include "core/SafeFile.h"

namespace varnis
{

namespace
{

// "%s \t %s\t%s..." of eleven fields: a blank, a tab and a blank after the first, tabs after the others.
QString line(const QStringList &fields)
{
    QString text = fields[0] + QStringLiteral(" \t ") + fields[1];
    for (qsizetype i = 2; i < fields.size(); ++i)
        text += QLatin1Char('\t') + fields[i];
    return text + QStringLiteral("\r\n");
}

// An empty value has no number to show: its field stays empty.
QString fixed(const std::optional<double> &value, int P, int D, QChar sep)
{
    return value ? FixedText(*value, P, D, sep) : QString();
}

} // namespace

QByteArray WriteOldHistoryText(const QList<HistoryRecord> &rows, const QString &comment, QChar decimalSep,
                               AnsiCodePage codePage)
{
    QString out;
    if (!comment.isEmpty())
        out += QStringLiteral("Comment: ") + comment + QStringLiteral("\r\n");
    out += line({QStringLiteral("No"), QStringLiteral("Chk"), QStringLiteral("ID"), QStringLiteral("I, mA"),
                 QStringLiteral("Ta, C"), QStringLiteral("To, C"), QStringLiteral("Corr"),
                 QStringLiteral("R, Ohm"), QStringLiteral("Z, 1000/K"), QStringLiteral("DTmax, K"),
                 QStringLiteral("Time Const, sec")});
    int number = 0;
    for (const HistoryRecord &r : rows) {
        out += line({QString::number(++number), QStringLiteral("(null)"), r.Name,
                     fixed(r.Im, 2, 0, decimalSep), fixed(r.T, 3, 1, decimalSep),
                     fixed(r.RefT, 3, 1, decimalSep), fixed(r.Corr, 5, 5, decimalSep),
                     fixed(r.RefR, 3, 2, decimalSep), fixed(r.Z, 3, 2, decimalSep),
                     fixed(r.dTmax, 3, 2, decimalSep), fixed(r.Time, 3, 2, decimalSep)});
    }
    return ToAnsi(out, codePage);
}

void SaveOldHistoryText(const QString &path, const QList<HistoryRecord> &rows, const QString &comment,
                        QChar decimalSep, AnsiCodePage codePage)
{
    WriteFileAtomically(path, WriteOldHistoryText(rows, comment, decimalSep, codePage));
}

} // namespace varnis
