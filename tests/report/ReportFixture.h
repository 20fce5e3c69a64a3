// A small history for the report tests: ticked and unticked rows, "bad" in lower case, apostrophes in
// the comment and the instrument ID, a Cyrillic cooler name and a row without numbers.
#pragma once

#include "PrintQString.h"
#include "report/writers/HistoryReport.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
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

// Values wider than their cells: a long T, a grouped Corr, an 80-character N, a wide name and a large R.
inline HistoryReport wideValuesReport()
{
    HistoryRecord row = reportRow(true, QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), 25.123456789012345,
                                  123456789.125, QStringLiteral("BAD"),
                                  QStringLiteral("N-123456789-abcdefghijklmnopqrstuvwxyz-"
                                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789ZZ"));
    row.Corr = 12345.678901;
    return PrepareHistoryReport({row}, QDate(2026, 12, 11), QStringLiteral("c"), QStringLiteral("KR"),
                                englishLocale());
}

// Standard output of a tool; fails the test when it does not run or ends with an error. A missing tool
// fails too: the machines that run the suite install every one.
inline QString runTool(const QString &program, const QStringList &args, int timeoutMs = 60000,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    ChildProcess p(program, args, env);
    if (!p.finish(timeoutMs) || p.status() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (status " << p.status() << "):\n"
                      << p.standardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.standardOutput());
}

// The system's Python, which carries the Debian packages of the readers (xlrd, html5lib).
inline QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

// LibreOffice converts `path` into `format` ("csv:...", "pdf") in `outDir`, with a profile of its own so
// that parallel runs do not share one, and in an English locale so that its number texts are comparable.
inline QString convertWithLibreOffice(const QString &path, const QString &format, const QString &extension,
                                      const QString &outDir)
{
    QTemporaryDir profile;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), profile.path());
    runTool(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             format, QStringLiteral("--outdir"), outDir, path},
            300000, env);
    return QDir(outDir).filePath(QFileInfo(path).completeBaseName() + extension);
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
