// The history window's "&Report" menu: the report prepared from the window (picker's date, comment, device
// ID, ticked rows, the grid's number format), every item leaving the grid's current row alone, the
// menu's enabling, and a failed export shown without touching the history.
#include "HistoryWindowFixture.h"

#include "history/data/HistoryCsv.h"
#include "support/ChildProcess.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>

namespace varnis::test
{
namespace
{

// pdftotext's layout text with every run of blanks made one, so a table line reads as its cells.
QString pdfText(const QString &path)
{
    // Runs pdftotext with -layout, writing the text to standard output ("-") and allowing it 60
    // seconds.
    ChildProcess p(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A timeout or a nonzero exit records a non-fatal failure and returns an empty string, so the
    // callers' contains checks fail as well.
    if (!p.finish(60000) || p.status() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << p.standardError().toStdString();
        return QString();
    }
    QStringList lines;
    // simplified() trims each line and turns every run of blanks into one space: "M12    7
    // 24,8" becomes "M12 7 24,8", which is what the expected table lines are written as.
    for (const QString &line : QString::fromUtf8(p.standardOutput()).split(QLatin1Char('\n')))
        lines << line.simplified();
    return lines.join(QLatin1Char('\n'));
}

const QDate PickerDate(2026, 12, 24);

class HistoryReportMenuTest : public HistoryWindowTest
{
protected:
    // Ticked and unticked rows, "bad" in lower case, apostrophes in the comment and the instrument ID, a
    // Cyrillic cooler name; the current row is an unticked one in the middle.
    TfrmReport &reportWindow()
    {
        // Windows-1251 is a Cyrillic code page, so the history can hold the "Охладитель-1" name
        // below.
        codePage = AnsiCodePage::Windows1251;
        deviceIdLabel = QStringLiteral("KR7702-111 s/n A'1");
        TfrmReport &w = create();
        HistoryRecord cyrillic =
            historyRow(QStringLiteral("Охладитель-1"), true, 1234.5, QStringLiteral("bad"));
        cyrillic.T = 25.5;
        cyrillic.Corr = 0.987654321;
        cyrillic.DeviceNum = QStringLiteral("9");
        // Rows 0 and 2 are ticked and rows 1 and 3 are not, so setGridCurrentRow(1) below puts the
        // current row on UNTICKED.
        measure({historyRow(QStringLiteral("M12")), historyRow(QStringLiteral("UNTICKED"), false, 3.5),
                 cyrillic, historyRow(QStringLiteral("LAST-OFF"), false)});
        w.ReportDatePicker->setDate(PickerDate); // the rows carry today's date
        w.edComments->setText(QStringLiteral("operator's batch 4"));
        w.setGridCurrentRow(1);
        return w;
    }
    // Paths under the test's own root folder, apart from the History folder.
    QString file(const QString &name) const { return m_root.filePath(name); }
};

TEST_F(HistoryReportMenuTest, PdfExportHoldsOnlyTheTickedRowsUnderThePickersDate)
{
    TfrmReport &w = reportWindow();
    const QString chosen = file(QStringLiteral("report.pdf"));
    dialogs.saveNames.push_back(chosen);
    w.oPDF1->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Exporting copies the picker's date into ReportDate.
    EXPECT_EQ(w.ReportDate, PickerDate);
    // Only the chosen file is opened once the export is done.
    ASSERT_EQ(reportDevices.opened, QStringList{chosen});

    const QString text = pdfText(chosen);
    // The short date of the main window's locale (not the picker's own display form dd.MM.yyyy).
    EXPECT_TRUE(text.contains(QStringLiteral("24/12/2026"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))))
        << "the rows' own date is not the report's";
    EXPECT_TRUE(text.contains(QStringLiteral("KR7702-111 s/n A'1")));
    EXPECT_TRUE(text.contains(QStringLiteral("operator's batch 4")));
    // Name and T plain, the bound cells as the grid shows them (decimal ",", group " ", not the locale's).
    EXPECT_TRUE(
        text.contains(QStringLiteral("\nM12 7 24,8 2,05 27,00 2,05 9,87 68,20 0,81 50,00 1,00513 OK\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nОхладитель-1 9 25,5 1 234,50 27,00 1 234,50 9,87 68,20 0,81 50,00 0,98765 bad\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("UNTICKED")));
    EXPECT_FALSE(text.contains(QStringLiteral("LAST-OFF")));
}

TEST_F(HistoryReportMenuTest, ATickStillBeingEditedCountsAsTheGridShowsIt)
{
    TfrmReport &w = reportWindow();
    // Ticked through edit() with no post(), so only the edit buffer holds the tick when Print
    // runs.
    w.mem.edit(1).Checked = true; // the grid has toggled it; the commit has not come yet
    reportDevices.printerFile = file(QStringLiteral("printed.pdf"));
    w.Print2->trigger();
    const QString text = pdfText(reportDevices.printerFile);
    EXPECT_TRUE(text.contains(QStringLiteral("UNTICKED"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("LAST-OFF")));
}

// Every item of the menu: its output is made and the grid's current row is where it was.
struct ReportItemCase {
    const char *name;
    // A pointer to the action's member, so one test body triggers each menu item through w.*item.
    QAction *TfrmReport::*item;
    const char *extension; // of an export; empty for the others
};

std::ostream &operator<<(std::ostream &os, const ReportItemCase &c)
{
    return os << c.name;
}

class ReportItemTest : public HistoryReportMenuTest, public ::testing::WithParamInterface<ReportItemCase>
{
};

TEST_P(ReportItemTest, MakesItsOutputAndKeepsTheCurrentRow)
{
    const ReportItemCase &c = GetParam();
    TfrmReport &w = reportWindow();
    const QString extension = QString::fromLatin1(c.extension);
    // Preview and Print write to files through the fake devices, so those cases also get an
    // "out.pdf" to check for.
    const QString output =
        file(QStringLiteral("out") + (extension.isEmpty() ? QStringLiteral(".pdf") : extension));
    reportDevices.previewFile = output;
    reportDevices.printerFile = output;
    dialogs.saveNames.push_back(output);
    // The proposed name is read before and after the trigger so that a name changing while the
    // item runs still matches one of them; mid(1) drops the dot, ".xls" giving "xls", and an empty
    // extension stays empty.
    const QString before = w.HistoryFileName(extension.mid(1));
    (w.*c.item)->trigger();
    const QString after = w.HistoryFileName(extension.mid(1));

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(w.mem.currentRow(), 1);
    EXPECT_EQ(w.DBGridEh1->currentIndex().row(), 1);
    EXPECT_EQ(w.ReportDate, PickerDate);
    // Sending only asks for the e-mail once here; there is no output file to check.
    if (c.item == &TfrmReport::Sendemail1) {
        EXPECT_EQ(reportDevices.mailAsked, 1);
        return;
    }
    EXPECT_TRUE(QFile::exists(output));
    if (!extension.isEmpty()) {
        // Only exports ask for a file name, exactly once, with the proposed name inside the
        // History folder and ending in the item's extension.
        ASSERT_EQ(dialogs.saveCalls.size(), 1);
        const QString proposed = dialogs.saveCalls[0].path;
        EXPECT_TRUE(proposed == before || proposed == after) << proposed.toStdString();
        EXPECT_TRUE(proposed.startsWith(historyDir() + QLatin1Char('/')));
        EXPECT_TRUE(proposed.endsWith(extension));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ReportItemTest,
    ::testing::Values(ReportItemCase{"Preview", &TfrmReport::Preview1, ""},
                      ReportItemCase{"Print", &TfrmReport::Print2, ""},
                      ReportItemCase{"ToExcel", &TfrmReport::oExcel1, ".xls"},
                      ReportItemCase{"ToExcel97", &TfrmReport::oExcel972000XPfile1, ".xls"},
                      ReportItemCase{"ToPdf", &TfrmReport::oPDF1, ".pdf"},
                      ReportItemCase{"ToHtml", &TfrmReport::oHTML1, ".html"},
                      ReportItemCase{"ToRtf", &TfrmReport::oRTF1, ".rtf"},
                      ReportItemCase{"SendEmail", &TfrmReport::Sendemail1, ""}),
    [](const ::testing::TestParamInfo<ReportItemCase> &info) { return std::string(info.param.name); });

TEST_F(HistoryReportMenuTest, ExportSubmenuHoldsItsItemsInOrder)
{
    TfrmReport &w = create();
    QStringList texts;
    // Separators are written as "-" so the expected list shows where they fall.
    for (const QAction *a : w.Export1->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"To Excel", "To Excel 97/2000/XP file..", "To PDF", "To HTML", "To RTF",
                                  "-", "Send email..."}));
}

bool reportMenuEnabled(TfrmReport &w)
{
    // History1Click sets the menu's enabling before it is read; Export and Print must follow
    // Preview, whose state is returned.
    w.History1Click();
    const bool preview = w.Preview1->isEnabled();
    EXPECT_EQ(w.Export1->menuAction()->isEnabled(), preview);
    EXPECT_EQ(w.Print2->isEnabled(), preview);
    return preview;
}

TEST_F(HistoryReportMenuTest, ReportMenuIsEnabledOnlyWhileTheTableHoldsRows)
{
    TfrmReport &w = create();
    EXPECT_FALSE(reportMenuEnabled(w)) << "closed";
    measure({historyRow(QStringLiteral("A"), false)});
    EXPECT_TRUE(reportMenuEnabled(w)) << "a row, even unticked";
    const QString empty = file(QStringLiteral("empty.csv"));
    // A file holding only a header line, so the table opens with no rows, which is a different
    // case from the closed table at the start.
    test::writeFileBytes(empty, "CHECKED;NAME\r\n");
    w.setSaved(true);
    dialogs.openNames.push_back(empty);
    w.Reconnect1->trigger();
    ASSERT_TRUE(w.mem.isOpen());
    EXPECT_FALSE(reportMenuEnabled(w)) << "open without rows";
    measure({historyRow(QStringLiteral("B"))});
    w.setSaved(true);
    w.New1->trigger();
    EXPECT_FALSE(reportMenuEnabled(w)) << "after New";
}

TEST_F(HistoryReportMenuTest, FailedExportIsShownAndChangesNothing)
{
    TfrmReport &w = reportWindow();
    w.Status->setText(QStringLiteral("earlier"));
    const QList<HistoryRecord> rowsBefore = w.mem.rows();
    // The folder "gone" is never created, so writing report.html inside it fails.
    const QString missing = file(QStringLiteral("gone"));
    dialogs.saveNames.push_back(missing + QStringLiteral("/report.html"));
    w.oHTML1->trigger();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Stop);
    EXPECT_EQ(dialogs.shown[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(dialogs.shown[0].text.contains(missing)) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(reportDevices.opened.isEmpty());
    EXPECT_FALSE(w.isSaved());
    EXPECT_EQ(w.Status->text(), QStringLiteral("earlier"));
    EXPECT_EQ(w.mem.currentRow(), 1);
    ASSERT_EQ(w.mem.rowCount(), rowsBefore.size());
    for (int i = 0; i < rowsBefore.size(); ++i) {
        // The failed export must not leave the report comment or date stamped on any row.
        EXPECT_EQ(w.mem.rows()[i].Comments, rowsBefore[i].Comments) << "not stamped";
        EXPECT_EQ(w.mem.rows()[i].DT, rowsBefore[i].DT);
    }
}

} // namespace
} // namespace varnis::test
