// The close and the history's saves: the working file goes only when a save has put its rows in another
// file, so a Save As onto it, or a measurement that ends during the close's own save, loses nothing.
#include "MainWindowFixture.h"

#include "core/Numbers.h"
#include "history/data/HistoryCsv.h"
#include "history/window/TfrmReport.h"
#include "support/HeldWrite.h"

#include <QDir>
#include <QLabel>
#include <algorithm>

namespace varnis::test
{
namespace
{

const QString Question =
    QStringLiteral("History file has been modified.\nDo you want to save changes to before closing?");

class HistoryCloseSave : public MainWindowTest
{
protected:
    QString historyDir() const { return dataFolder() + QStringLiteral("/History"); }
    QString autoSaveFile() const { return historyDir() + QStringLiteral("/autosave.csv"); }
    TfrmReport &history() { return *form().historyWindow(); }

    void startWith(bool autoSave)
    {
        sim::SimConfig config;
        attachInstrument(config);
        writeFile(iniPath(), autoSave ? "[General]\r\nAutoSave=1\r\n" : "");
        start();
    }
    // A measurement as the station hands it over.
    void measured(const QString &name)
    {
        HistoryRecord row;
        row.Name = name;
        history().appendRow(row);
        if (history().autoSaveOn())
            history().save();
    }
    // The rows of each file that stays in the History folder, after the first four characters of its
    // name; a dated file by its rows only, as its name depends on the second.
    QStringList keptRows(bool dated) const
    {
        QStringList kept;
        for (const QString &f : QDir(historyDir()).entryList(QDir::Files, QDir::Name)) {
            QStringList names;
            for (const HistoryRecord &r : LoadHistoryCsv(historyDir() + QLatin1Char('/') + f,
                                                         SystemDecimalSep(), SystemAnsiCodePage()))
                names << r.Name;
            const QString rows = names.join(QLatin1Char(','));
            kept << (dated ? rows : QFileInfo(f).completeBaseName() + QLatin1Char(':') + rows);
        }
        kept.sort();
        return kept;
    }
    int questions() const
    {
        return int(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                 [](const ShownMessage &m) { return m.text == Question; }));
    }
};

struct CloseCase {
    const char *name;
    bool autoSave;
    QStringList kept; // each file left, as keptRows gives it
};

std::ostream &operator<<(std::ostream &os, const CloseCase &c)
{
    return os << c.name;
}

// "Save As..." onto the working file, then the close: the rows are still unsaved, and the close keeps
// them as it keeps unsaved rows (Auto Save's dated file, or the question).
class SaveAsOntoTheWorkingFile : public HistoryCloseSave, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(SaveAsOntoTheWorkingFile, KeepsTheRowsAtTheClose)
{
    const CloseCase &c = GetParam();
    startWith(c.autoSave);
    measured(QStringLiteral("M1"));
    measured(QStringLiteral("M2"));
    history().Save2Click();
    dialogs.saveNames.push_back(autoSaveFile());
    ASSERT_TRUE(history().SaveAs1Click());
    ASSERT_EQ(history().Status->text(), autoSaveFile() + QStringLiteral(" (successfully saved)"));
    dialogs.saveNames.push_back(historyDir() + QStringLiteral("/mine.csv")); // for the question's Yes

    ASSERT_TRUE(form().close());
    EXPECT_EQ(questions(), c.autoSave ? 0 : 1);
    EXPECT_EQ(keptRows(c.autoSave), c.kept);
}

const CloseCase ontoWorkingFileCases[] = {
    {"AutoSaveWritesTheDatedFile", true, {QStringLiteral("M1,M2")}},
    {"TheQuestionIsAsked", false, {QStringLiteral("mine:M1,M2")}},
};

INSTANTIATE_TEST_SUITE_P(Options, SaveAsOntoTheWorkingFile, ::testing::ValuesIn(ontoWorkingFileCases),
                         [](const ::testing::TestParamInfo<CloseCase> &info) {
                             return std::string(info.param.name);
                         });

// A measurement that ends during the close's own save is saved too before the working file goes.
class RowDuringTheClosesSave : public HistoryCloseSave, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(RowDuringTheClosesSave, IsInAFileAfterTheClose)
{
    const CloseCase &c = GetParam();
    startWith(c.autoSave);
    HeldWrite held;
    history().setBeforeFileWrite(held.hook());
    measured(QStringLiteral("M1"));
    dialogs.saveNames = {historyDir() + QStringLiteral("/aaa.csv"),
                         historyDir() + QStringLiteral("/bbb.csv")};
    held.arm([this] { measured(QStringLiteral("LATE")); });

    ASSERT_TRUE(form().close());
    EXPECT_TRUE(held.ranDuringWrite());
    EXPECT_EQ(questions(), c.autoSave ? 0 : 2);
    EXPECT_EQ(keptRows(c.autoSave), c.kept);
}

const CloseCase duringCloseCases[] = {
    {"AutoSavesDatedFile", true, {QStringLiteral("M1"), QStringLiteral("M1,LATE")}},
    {"TheQuestionsSaveAs", false, {QStringLiteral("aaa:M1"), QStringLiteral("bbb:M1,LATE")}},
};

INSTANTIATE_TEST_SUITE_P(Options, RowDuringTheClosesSave, ::testing::ValuesIn(duringCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace varnis::test
