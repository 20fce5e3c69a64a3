// A long comment on the painted report, made the way the history window makes it (the report actions): the
// comment box grows with the text, every word is on the page at the comment's size, and the table starts
// below the box. Read back with pdftotext -bbox.
#include "PdfWords.h"
#include "ReportFixture.h"

#include "core/Dialogs.h"
#include "report/dialogs/ReportActions.h"
#include "report/writers/ReportLayout.h"

#include <QPrinter>

namespace varnis
{
namespace
{

using test::PdfWord;

class AnsweringDialogs : public Dialogs
{
public:
    MsgResult messageBox(const QString &text, const QString &, MsgButtons, MsgIcon) override
    {
        messages << text;
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString &, const QString &, const QString &, const QString &,
                                        bool) override
    {
        return answer;
    }
    QStringList messages;
    std::optional<QString> answer;
};

class PdfPrinterDevices : public ReportDevices
{
public:
    void showPreview(QWidget *, const HistoryReport &, const std::function<void()> &) override {}
    std::unique_ptr<QPrinter> choosePrinter(QWidget *) override
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printerFile);
        return printer;
    }
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &) override { return std::nullopt; }
    bool openFile(const QString &) override { return true; }
    QString printerFile;
};

// About 1 600 characters: a line of one short word before a word longer than a line, a 300-character
// word, line breaks, and numbered words, so that a word dropped or cut anywhere shows.
QString longComment()
{
    QString longWord;
    for (int i = 0; longWord.size() < 300; ++i)
        longWord += QStringLiteral("Seg%1").arg(i);
    QString text = QStringLiteral("Start ") + longWord + QLatin1Char('\n');
    for (int i = 1; text.size() < 1500; ++i) {
        text += QStringLiteral("sample%1 module checked at 27 degrees, ").arg(i);
        if (i % 12 == 0)
            text += QLatin1Char('\n');
    }
    return text + QStringLiteral("End.");
}

QString withoutBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

enum class Path { ExportPdf, Print };

class LongCommentTest : public ::testing::TestWithParam<Path>
{
protected:
    // The report's PDF as the path makes it.
    QString make(const HistoryReport &report, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        ReportActions actions(m_dialogs, m_devices, m_dir.filePath(QStringLiteral("Varnis2.INI")));
        if (GetParam() == Path::ExportPdf) {
            m_dialogs.answer = path;
            EXPECT_TRUE(actions.exportTo(ReportFormat::Pdf, report, QStringLiteral("/h/a.csv")));
        } else {
            m_devices.printerFile = path;
            EXPECT_TRUE(actions.print(report));
        }
        EXPECT_TRUE(m_dialogs.messages.isEmpty()) << m_dialogs.messages.join('\n').toStdString();
        return path;
    }
    // The words in the comment box's column on the first page, above the column header's words.
    static QList<PdfWord> commentWords(const QList<PdfWord> &words, double headerTop)
    {
        QList<PdfWord> out;
        for (const PdfWord &w : words) {
            if (w.page == 1 && w.left >= ReportGeometry::Margin + 57 && w.bottom < headerTop)
                out << w;
        }
        return out;
    }
    static double headerTopOf(const QList<PdfWord> &words)
    {
        for (const PdfWord &w : words) {
            if (w.text == QLatin1String("Name"))
                return w.top;
        }
        ADD_FAILURE() << "no column header";
        return 0;
    }
    QTemporaryDir m_dir;
    AnsweringDialogs m_dialogs;
    PdfPrinterDevices m_devices;
};

TEST_P(LongCommentTest, EveryWordAtTheCommentsSizeAndTheTableBelowIt)
{
    // The height of a word at the comment's size, from a short comment.
    const QList<PdfWord> shortWords =
        test::pdfWords(make(test::fixtureReport(), QStringLiteral("short.pdf")));
    const QList<PdfWord> shortComment = commentWords(shortWords, headerTopOf(shortWords));
    ASSERT_FALSE(shortComment.isEmpty());
    const double wordHeight = shortComment[0].bottom - shortComment[0].top;

    HistoryReport report = test::fixtureReport();
    report.Comments = longComment();
    const QList<PdfWord> words = test::pdfWords(make(report, QStringLiteral("long.pdf")));
    const double headerTop = headerTopOf(words);
    const QList<PdfWord> comment = commentWords(words, headerTop);
    QString read;
    double lowest = 0;
    for (const PdfWord &w : comment) {
        read += w.text;
        lowest = std::max(lowest, w.bottom);
        EXPECT_NEAR(w.bottom - w.top, wordHeight, 0.05) << w.text.toStdString();
        EXPECT_LE(w.right, ReportGeometry::Margin + 190) << w.text.toStdString();
    }
    // Every character in order: nothing cut at the box's bottom, nothing run off its right.
    EXPECT_EQ(read, withoutBlanks(report.Comments));
    // "Start" read as one word: its line is not stretched into letters.
    EXPECT_TRUE(std::any_of(comment.begin(), comment.end(),
                            [](const PdfWord &w) { return w.text == QLatin1String("Start"); }));
    // The table starts below the comment, with its rows under the header.
    EXPECT_GT(headerTop, lowest);
    const auto row =
        std::find_if(words.begin(), words.end(), [](const PdfWord &w) { return w.text == "M12"; });
    ASSERT_NE(row, words.end());
    EXPECT_GT(row->top, headerTop);
}

INSTANTIATE_TEST_SUITE_P(Paths, LongCommentTest, ::testing::Values(Path::ExportPdf, Path::Print),
                         [](const ::testing::TestParamInfo<Path> &info) {
                             return std::string(info.param == Path::ExportPdf ? "ExportPdf" : "Print");
                         });

} // namespace
} // namespace varnis
