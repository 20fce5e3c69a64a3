// A small history for the report tests: ticked and unticked rows, "bad" in lower case, apostrophes in
// the comment and the instrument ID, a Cyrillic cooler name and a row without numbers.
#pragma once

#include "PrintQString.h"
#include "history/report/HistoryReport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varnis::test
{

inline HistoryRecord reportRow(bool checked, const QString &name, double t, double r, const QString &polarity,
                               const QString &num)
{
    HistoryRecord row;
    row.Checked = checked;
    row.Name = name;
    row.T = t;
    row.R = r;
    row.RefT = 27;
    row.RefR = r * 1.01;
    row.Time = 9.87;
    row.dTmax = 68.2;
    row.Z = 0.812;
    row.Im = 50;
    row.Corr = 1.00513;
    row.Polarity = polarity;
    row.DT = QDate(2026, 1, 2); // never the report's date
    row.DeviceNum = num;
    return row;
}

inline QList<HistoryRecord> fixtureRows()
{
    QList<HistoryRecord> rows;
    rows << reportRow(true, QStringLiteral("M12"), 27, 2.0512, QStringLiteral("OK"), QStringLiteral("7"));
    rows << reportRow(false, QStringLiteral("UNTICKED"), 26, 3.5, QStringLiteral("no check"),
                      QStringLiteral("8"));
    HistoryRecord cyr = reportRow(true, QStringLiteral("Охладитель-1"), 25.5, 1234.5, QStringLiteral("bad"),
                                  QStringLiteral("9"));
    cyr.Corr = 0.987654321;
    rows << cyr;
    HistoryRecord blank;
    blank.Name = QStringLiteral("EMPTY");
    blank.Polarity = QStringLiteral("no check");
    rows << blank;
    return rows;
}

inline QLocale englishLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom); // dd/MM/yyyy, "." and ","
}

inline HistoryReport fixtureReport(const QLocale &locale = englishLocale())
{
    return PrepareHistoryReport(fixtureRows(), QDate(2026, 12, 11), QStringLiteral("operator's batch 4"),
                                QStringLiteral("KR7702-111 s/n A'1"), locale);
}

inline HistoryReport ticked(int count)
{
    QList<HistoryRecord> rows;
    for (int i = 1; i <= count; ++i)
        rows << reportRow(true, QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), 20 + i * 0.1, i,
                          QStringLiteral("OK"), QString::number(i));
    return PrepareHistoryReport(rows, QDate(2026, 12, 11), QString(), QStringLiteral("KR"), englishLocale());
}

// Standard output of a tool; fails the test when it does not run or ends with an error.
inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Blanks runs collapsed, so a line of a table reads as its cells separated by one blank.
inline QString simplifiedLines(const QString &text)
{
    QStringList lines;
    for (const QString &l : text.split('\n'))
        lines << l.simplified();
    return lines.join('\n');
}

} // namespace varnis::test
