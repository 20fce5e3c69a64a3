// Development tool: writes the report of a small sample history as PDF (scripts/report-image.sh turns its
// first page into docs/report.png).
#include "report/writers/ReportExports.h"

#include <QGuiApplication>

#include <cstdio>

namespace
{

// Builds one sample row with RefT fixed at 27 and Im at 50; RefR is R × (1 + 0.0039 × (27 − t)),
// so the first row, with t 26.4 and R 2.0512, gets a factor of 1.00234 and a RefR of about 2.0560.
varnis::HistoryRecord row(bool checked, const QString &name, double t, double r, double tau, double dt,
                          double z, double corr, const QString &polarity, const QString &num)
{
    varnis::HistoryRecord h;
    h.Checked = checked;
    h.Name = name;
    h.T = t;
    h.R = r;
    h.RefT = 27;
    h.RefR = r * (1 + 0.0039 * (27 - t));
    h.Time = tau;
    h.dTmax = dt;
    h.Z = z;
    h.Im = 50;
    h.Corr = corr;
    h.Polarity = polarity;
    h.DeviceNum = num;
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object comes first, before any argument is checked, because the PDF writer
    // draws text with fonts.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output.pdf\n", argv[0]);
        // A missing output path ends with exit code 2 and writes nothing.
        return 2;
    }
    QList<varnis::HistoryRecord> rows;
    rows << row(true, QStringLiteral("M12"), 26.4, 2.0512, 9.87, 68.2, 0.812, 1.00513, QStringLiteral("OK"),
                QStringLiteral("7"));
    // This row is not ticked, so PrepareHistoryReport leaves it out and the report has four rows.
    rows << row(false, QStringLiteral("M12"), 26.5, 2.0498, 9.91, 68, 0.809, 1, QStringLiteral("no check"),
                QStringLiteral("8"));
    rows << row(true, QStringLiteral("Охладитель-1"), 25.5, 1234.5, 14.2, 71.35, 0.84, 0.987654,
                QStringLiteral("bad"), QStringLiteral("9"));
    rows << row(true, QStringLiteral("TEC1-12706"), 25.8, 1.874, 11.02, 69.4, 0.826, 1.01207,
                QStringLiteral("OK"), QStringLiteral("10"));
    rows << row(true, QStringLiteral("2ST-127-040"), 25.9, 3.612, 21.6, 98.7, 0.771, 1.02411,
                QStringLiteral("no check"), QStringLiteral("11"));
    // The UK English locale gives '.' as the decimal separator and ',' as the group separator in
    // the cells.
    const varnis::HistoryReport report = varnis::PrepareHistoryReport(
        rows, QDate(2026, 12, 11),
        QStringLiteral("Operator's check of batch 4 after the new soldering line: coolers of shelf 2, "
                       "measured at the reference temperature of 27 °C."),
        QStringLiteral("KR7702-111 s/n A'1"), QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The path is taken in the local 8-bit encoding, as command-line arguments arrive.
    varnis::WriteReportFile(varnis::ReportFormat::Pdf, report, QString::fromLocal8Bit(argv[1]));
    return 0;
}
