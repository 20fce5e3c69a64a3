// The report actions as the history window calls them: exports with the proposed names and their flags,
// printing to a PDF printer, the preview's pages, e-mail with the settings kept but never the password,
// and failures shown in a message box.
#include "ReportFixture.h"
#include "SmtpServer.h"

#include "core/AnsiText.h"
#include "core/Dialogs.h"
#include "core/FileReplacements.h"
#include "core/IniFile.h"
#include "report/dialogs/MailDialog.h"
#include "report/dialogs/ReportActions.h"
#include "report/dialogs/ReportPreview.h"
#include "report/writers/MailSettings.h"
#include "support/Files.h"
#include "support/WhenModal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace varnis
{
namespace
{

struct Message {
    QString text, caption;
    MsgButtons buttons;
    MsgIcon icon;
    bool progressShown; // a progress dialog was still on screen when the box came up
};

bool progressOnScreen()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
            return true;
    }
    return false;
}

class FakeDialogs : public Dialogs
{
public:
    MsgResult messageBox(const QString &text, const QString &caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        messages.push_back({text, caption, buttons, icon, progressOnScreen()});
        return MsgResult::Ok;
    }
    std::optional<int> choosePort(const QList<int> &) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString &, const QString &proposed, const QString &,
                                        const QString &suffix, bool promptOverwrite) override
    {
        proposedPath = proposed;
        defaultSuffix = suffix;
        prompted = promptOverwrite;
        return answer;
    }
    std::vector<Message> messages;
    std::optional<QString> answer;
    QString proposedPath, defaultSuffix;
    bool prompted = false;
};

class FakeDevices : public ReportDevices
{
public:
    void showPreview(QWidget *parent, const HistoryReport &report,
                     const std::function<void()> &print) override
    {
        m_desktop.showPreview(parent, report, print);
    }
    std::unique_ptr<QPrinter> choosePrinter(QWidget *) override
    {
        if (printerFile.isEmpty())
            return nullptr;
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printerFile);
        return printer;
    }
    std::optional<MailRequest> askMail(QWidget *, const MailRequest &initial) override
    {
        mailInitial = initial;
        return mailAnswer;
    }
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    QString printerFile;
    std::optional<MailRequest> mailAnswer;
    MailRequest mailInitial;
    QStringList opened;

private:
    QtReportDevices m_desktop;
};

const QString ProposedCsv = QStringLiteral("/data/History/11-12-2026 14-05-09.csv");

class ReportActionsTest : public ::testing::Test
{
protected:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("Varnis2.INI")); }
    QTemporaryDir m_dir;
    FakeDialogs m_dialogs;
    FakeDevices m_devices;
    ReportActions m_actions{m_dialogs, m_devices, iniPath()};
};

struct ExportCase {
    const char *name;
    ReportFormat format;
    const char *extension;
    bool promptOverwrite;
    QByteArray magic;
};

void PrintTo(const ExportCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReportExportTest : public ReportActionsTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(ReportExportTest, ProposesTheDatedNameWritesTheChosenFileAndOpensIt)
{
    const ExportCase &c = GetParam();
    const QString chosen = m_dir.filePath(QStringLiteral("chosen") + QLatin1String(c.extension));
    m_dialogs.answer = chosen;
    EXPECT_TRUE(m_actions.exportTo(c.format, test::fixtureReport(), ProposedCsv));
    EXPECT_EQ(m_dialogs.proposedPath,
              QStringLiteral("/data/History/11-12-2026 14-05-09") + QLatin1String(c.extension));
    EXPECT_EQ(m_dialogs.defaultSuffix, QString::fromLatin1(c.extension).mid(1));
    EXPECT_EQ(m_dialogs.prompted, c.promptOverwrite);
    EXPECT_TRUE(test::readFileBytes(chosen).startsWith(c.magic));
    EXPECT_EQ(m_devices.opened, QStringList{chosen});
    EXPECT_TRUE(m_dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ReportExportTest,
                         ::testing::Values(ExportCase{"ToExcel", ReportFormat::ExcelApp, ".xls", false,
                                                      QByteArray::fromHex("d0cf11e0")},
                                           ExportCase{"ToExcel97", ReportFormat::Excel97, ".xls", true,
                                                      QByteArray::fromHex("d0cf11e0")},
                                           ExportCase{"ToPdf", ReportFormat::Pdf, ".pdf", false, "%PDF"},
                                           ExportCase{"ToHtml", ReportFormat::Html, ".html", true, "<!"},
                                           ExportCase{"ToRtf", ReportFormat::Rtf, ".rtf", true, "{\\rtf1"}),
                         [](const ::testing::TestParamInfo<ExportCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReportActionsTest, CancelledExportDialogWritesAndOpensNothing)
{
    EXPECT_FALSE(m_actions.exportTo(ReportFormat::Pdf, test::fixtureReport(), ProposedCsv));
    EXPECT_TRUE(m_devices.opened.isEmpty());
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportActionsTest, FailedExportIsShownNamingTheFolderAndNothingIsOpened)
{
    const QString missing = m_dir.filePath(QStringLiteral("gone"));
    m_dialogs.answer = missing + QStringLiteral("/report.rtf");
    EXPECT_FALSE(m_actions.exportTo(ReportFormat::Rtf, test::fixtureReport(), ProposedCsv));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    const Message &m = m_dialogs.messages[0];
    EXPECT_EQ(m.caption, QStringLiteral("Error."));
    EXPECT_EQ(m.icon, MsgIcon::Stop);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_TRUE(m.text.contains(missing)) << m.text.toStdString();
    EXPECT_TRUE(m_devices.opened.isEmpty());
}

TEST_F(ReportActionsTest, PrintPaintsTheReportOnTheChosenPrinter)
{
    m_devices.printerFile = m_dir.filePath(QStringLiteral("printed.pdf"));
    EXPECT_TRUE(m_actions.print(test::fixtureReport()));
    const QString text = test::simplifiedLines(
        test::runTool(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), m_devices.printerFile, QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("11/12/2026")));
    EXPECT_TRUE(text.contains(QStringLiteral("M12 7 27 2.05 27.00 2.07 9.87 68.20 0.81 50.00 1.00513 OK")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("UNTICKED")));
}

TEST_F(ReportActionsTest, CancelledPrintDialogPrintsNothing)
{
    EXPECT_FALSE(m_actions.print(test::fixtureReport()));
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// The desktop's preview window, closed by the test once it shows the report's pages.
TEST_F(ReportActionsTest, PreviewShowsEveryPageAtFullSize)
{
    int pages = -1;
    qreal zoom = 0;
    test::WhenModal<ReportPreview> look([&](ReportPreview &dialog) {
        pages = dialog.view()->pageCount();
        zoom = dialog.view()->zoomFactor();
        dialog.reject();
    });
    m_actions.preview(test::ticked(80));
    EXPECT_EQ(pages, 2);
    EXPECT_DOUBLE_EQ(zoom, 1.0); // not fitted into the window
    EXPECT_TRUE(m_dialogs.messages.empty());
}

MailRequest mailTo(int port, ReportFormat format)
{
    MailRequest r;
    r.To = QStringLiteral("qa@lab.example");
    r.Subject = QStringLiteral("Report of batch 4");
    r.Text = QStringLiteral("Attached.");
    r.Format = format;
    r.Account.Server = QStringLiteral("127.0.0.1");
    r.Account.Port = port;
    r.Account.From = QStringLiteral("station@lab.example");
    return r;
}

MailRequest withLogin(MailRequest r)
{
    r.Account.User = QStringLiteral("station");
    r.Account.Password = QStringLiteral("S3cret-Pa55");
    return r;
}

// No file below `folder` holds the text.
void expectNowhere(const QString &folder, const QByteArray &text)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(test::readFileBytes(path).contains(text)) << path.toStdString();
    }
}

TEST_F(ReportActionsTest, EmailCarriesTheChosenReportAndKeepsTheSettings)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    m_devices.mailAnswer = mailTo(server.port(), ReportFormat::Html);
    const HistoryReport report = test::fixtureReport();
    EXPECT_TRUE(m_actions.sendEmail(report, ProposedCsv));
    EXPECT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0].text.toStdString();
    EXPECT_EQ(m_devices.mailInitial.Account.Port, 25) << "the first run offers port 25";

    ASSERT_EQ(server.messages().size(), 1);
    QTemporaryDir parts;
    const test::ReceivedMail mail = test::readMail(server.messages()[0], parts.path());
    EXPECT_EQ(mail.subject, QStringLiteral("Report of batch 4"));
    const QString name = QStringLiteral("11-12-2026 14-05-09.html");
    ASSERT_EQ(mail.attachments, QStringList{name});
    EXPECT_EQ(test::readFileBytes(parts.filePath(name)), ReportHtml(report));

    // The next run offers what was sent.
    m_devices.mailAnswer.reset();
    EXPECT_FALSE(m_actions.sendEmail(report, ProposedCsv));
    EXPECT_EQ(m_devices.mailInitial.To, QStringLiteral("qa@lab.example"));
    EXPECT_EQ(m_devices.mailInitial.Format, ReportFormat::Html);
    EXPECT_EQ(m_devices.mailInitial.Account.Port, server.port());
    EXPECT_EQ(m_devices.mailInitial.Account.From, QStringLiteral("station@lab.example"));
}

// Two recipients from the dialog: the progress names both, each gets one RCPT, the mail goes once.
TEST_F(ReportActionsTest, EmailGoesToEveryRecipientAndTheProgressNamesThem)
{
    test::MailboxServer server;
    ASSERT_TRUE(server.ready());
    MailRequest request = mailTo(server.port(), ReportFormat::Pdf);
    request.To = QStringLiteral("QA <qa@lab.example>; boss@lab.example");
    m_devices.mailAnswer = request;
    QString label;
    QTimer reader;
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QProgressDialog *>(w); dialog && dialog->isVisible())
                label = dialog->labelText();
    });
    reader.start();
    EXPECT_TRUE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    EXPECT_EQ(label, QStringLiteral("Sending the report to qa@lab.example, boss@lab.example"));
    EXPECT_EQ(server.commands().filter(QStringLiteral("RCPT")),
              (QStringList{"RCPT qa@lab.example", "RCPT boss@lab.example"}));
    EXPECT_EQ(server.messages().size(), 1);
}

// An address with a line break, as remembered settings may carry, is refused with a message naming it; no
// connection is made.
TEST_F(ReportActionsTest, AddressWithALineBreakIsRefusedBeforeConnecting)
{
    test::DroppingServer server;
    MailRequest request = mailTo(server.port(), ReportFormat::Pdf);
    request.To = QStringLiteral("qa@lab.example\r\nRCPT TO:<victim@evil.example>");
    m_devices.mailAnswer = request;
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(
        m_dialogs.messages[0].text,
        QStringLiteral("The e-mail could not be sent: the recipient is refused: the address "
                       "\"qa@lab.example\\r\\nRCPT TO:<victim@evil.example>\" holds a line break or another "
                       "control character."));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections(), 0);
}

// A server that takes a login in clear never gets it: the operator is told why, the account is still
// offered next time, and the password is kept nowhere.
TEST_F(ReportActionsTest, LoginWithoutEncryptionIsRefusedBeforeTheServerSeesIt)
{
    test::MailboxServer server(test::SmtpSecurity::ClearLogin);
    ASSERT_TRUE(server.ready());
    m_devices.mailAnswer = withLogin(mailTo(server.port(), ReportFormat::Pdf));
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    EXPECT_TRUE(server.commands().filter(QStringLiteral("AUTH")).isEmpty())
        << server.commands().join(' ').toStdString();
    EXPECT_TRUE(server.messages().isEmpty());
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    const Message &m = m_dialogs.messages[0];
    EXPECT_EQ(m.caption, QStringLiteral("Error."));
    EXPECT_EQ(m.icon, MsgIcon::Stop);
    EXPECT_EQ(m.text,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: the server offers no "
                             "encrypted connection (STARTTLS), and the user name and password are sent "
                             "only over an encrypted one.")
                  .arg(server.port()));
    EXPECT_FALSE(m.progressShown);

    m_devices.mailAnswer.reset();
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    EXPECT_EQ(m_devices.mailInitial.Account.User, QStringLiteral("station"));
    EXPECT_TRUE(m_devices.mailInitial.Account.Password.isEmpty());
    ASSERT_TRUE(QFile::exists(iniPath()));
    expectNowhere(m_dir.path(), "S3cret-Pa55");
}

TEST_F(ReportActionsTest, RefusedMailServerIsShownWhileTheWindowKeepsRunning)
{
    const test::RefusingPort refusing;
    const int port = refusing.port();
    m_devices.mailAnswer = mailTo(port, ReportFormat::Pdf);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].caption, QStringLiteral("Error."));
    EXPECT_EQ(m_dialogs.messages[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(m_dialogs.messages[0].text.contains(QStringLiteral("127.0.0.1:%1").arg(port)));
    EXPECT_FALSE(m_dialogs.messages[0].progressShown);
    EXPECT_GT(ticks, 0);
}

TEST_F(ReportActionsTest, DroppedConnectionIsToldInPlainWordsOnceTheProgressIsGone)
{
    test::DroppingServer server;
    m_devices.mailAnswer = mailTo(server.port(), ReportFormat::Pdf);
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    const Message &m = m_dialogs.messages[0];
    EXPECT_EQ(m.caption, QStringLiteral("Error."));
    EXPECT_EQ(m.icon, MsgIcon::Stop);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_EQ(m.text,
              QStringLiteral("The e-mail could not be sent through 127.0.0.1:%1: the server closed the "
                             "connection before the message was sent.")
                  .arg(server.port()));
    EXPECT_FALSE(m.progressShown);
}

// The operator presses Cancel in the progress dialog while the server keeps silent: no box at all.
TEST_F(ReportActionsTest, CancelledSendEndsQuietly)
{
    test::SilentServer server;
    m_devices.mailAnswer = mailTo(server.port(), ReportFormat::Pdf);
    bool pressed = false;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (pressed || server.connections() == 0)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Cancel")) {
                    button->click();
                    pressed = true;
                }
            }
        }
    });
    operatorHand.start();
    EXPECT_FALSE(m_actions.sendEmail(test::fixtureReport(), ProposedCsv));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(progressOnScreen());
}

// The program quits while the message is still on its way (the server has not even greeted): the sending
// is cut short, and it is not taken for sent.
TEST_F(ReportActionsTest, SendingCutShortByTheProgramsEndIsNotSent)
{
    test::SilentServer server;
    m_devices.mailAnswer = mailTo(server.port(), ReportFormat::Pdf);
    std::optional<bool> sent;
    QTimer::singleShot(0,
                       [&] { sent = m_actions.sendEmail(test::fixtureReport(), ProposedCsv).has_value(); });
    QTimer quitter;
    quitter.setInterval(20);
    QObject::connect(&quitter, &QTimer::timeout, [&] {
        if (server.connections() > 0) {
            quitter.stop();
            QCoreApplication::quit();
        }
    });
    quitter.start();
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); }); // a bound, never reached when it works
    QCoreApplication::exec();
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(*sent);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(progressOnScreen());
}

TEST(MailSettingsTest, KeptInOneReplacementOfTheSettingsFileBesideItsOtherKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Varnis2.INI"));
    test::writeFileBytes(path, "[General]\r\nAutoSave=1\r\n");
    MailRequest sent = withLogin(mailTo(2525, ReportFormat::Rtf));
    sent.Account.UseTlsWhenOffered = false;
    IniFile ini(path);
    test::FileReplacements replacements(dir.path(), QStringLiteral("Varnis2.INI"));
    ASSERT_TRUE(replacements.watching());
    SaveMailSettings(ini, sent);
    EXPECT_EQ(replacements.take(), 1);

    const MailRequest kept = LoadMailSettings(IniFile(path));
    EXPECT_EQ(kept.To, sent.To);
    EXPECT_EQ(kept.Subject, sent.Subject);
    EXPECT_EQ(kept.Format, ReportFormat::Rtf);
    EXPECT_EQ(kept.Account.Server, sent.Account.Server);
    EXPECT_EQ(kept.Account.Port, 2525);
    EXPECT_EQ(kept.Account.User, sent.Account.User);
    EXPECT_EQ(kept.Account.From, sent.Account.From);
    EXPECT_FALSE(kept.Account.UseTlsWhenOffered);
    EXPECT_TRUE(kept.Account.Password.isEmpty());
    EXPECT_TRUE(IniFile(path).readBool(QStringLiteral("General"), QStringLiteral("AutoSave"), false));
}

// Every remembered text field comes back exactly, whatever its characters and the file's code page; text
// the code page holds is stored as it is, for other programs, and the rest of the file keeps its bytes.
struct KeptTextCase {
    const char *name;
    AnsiCodePage codePage;
    QString text;
    bool storedAsIs;
};

void PrintTo(const KeptTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class MailSettingsTextTest : public ::testing::TestWithParam<KeptTextCase>
{
};

TEST_P(MailSettingsTextTest, EveryFieldComesBackExactly)
{
    const KeptTextCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Varnis2.INI"));
    const QByteArray others = "[General]\r\nAutoSave=1\r\nDefBase=\xc1\xc0\xc7\xc0\r\n\r\n";
    test::writeFileBytes(path, others);
    MailRequest sent = mailTo(2525, ReportFormat::Pdf);
    sent.To = sent.Subject = sent.Account.Server = sent.Account.User = sent.Account.From = c.text;
    IniFile ini(path, c.codePage);
    SaveMailSettings(ini, sent);

    const MailRequest kept = LoadMailSettings(IniFile(path, c.codePage));
    EXPECT_EQ(kept.To, c.text);
    EXPECT_EQ(kept.Subject, c.text);
    EXPECT_EQ(kept.Account.Server, c.text);
    EXPECT_EQ(kept.Account.User, c.text);
    EXPECT_EQ(kept.Account.From, c.text);

    const QByteArray content = test::readFileBytes(path);
    EXPECT_TRUE(content.startsWith(others));
    const QByteArray asIs = "\r\nSubject=" + ToAnsi(c.text, c.codePage) + "\r\n";
    EXPECT_EQ(content.contains(asIs), c.storedAsIs) << content.toStdString();
    if (!c.storedAsIs) {
        const qsizetype at = content.indexOf("\r\nSubject=") + 2;
        const QByteArray line = content.mid(at, content.indexOf('\r', at) - at);
        for (char ch : line) // plain ASCII to other programs, no "?" in place of a character
            EXPECT_TRUE(ch > 0x20 && ch < 0x7F) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MailSettingsTextTest,
    ::testing::Values(
        KeptTextCase{"CyrillicUnderWestern", AnsiCodePage::Windows1252,
                     QStringLiteral("Отчёт партии 4 — охладители"), false},
        KeptTextCase{"CyrillicUnderRussian", AnsiCodePage::Windows1251,
                     QStringLiteral("Отчёт партии 4 — охладители"), true},
        KeptTextCase{"AccentsUnderWestern", AnsiCodePage::Windows1252, QStringLiteral("Résumé für Ærø"),
                     true},
        KeptTextCase{"AccentsUnderRussian", AnsiCodePage::Windows1251, QStringLiteral("Résumé für Ærø"),
                     false},
        KeptTextCase{"Emoji", AnsiCodePage::Windows1252, QStringLiteral("Batch 4 🧊✅"), false},
        KeptTextCase{"Cjk", AnsiCodePage::Windows1251, QStringLiteral("冷却器の測定"), false},
        KeptTextCase{"OuterBlanks", AnsiCodePage::Windows1252, QStringLiteral("  padded\t"), false},
        KeptTextCase{"Quoted", AnsiCodePage::Windows1252, QStringLiteral("\"Batch 4\""), false},
        KeptTextCase{"LooksEncoded", AnsiCodePage::Windows1252, QStringLiteral("=?UTF-8?B?SGk=?="), false},
        KeptTextCase{"Empty", AnsiCodePage::Windows1252, QString(), true}),
    [](const ::testing::TestParamInfo<KeptTextCase> &info) { return std::string(info.param.name); });

// Addresses read back from the settings file with a line break in them, or typed wrongly: Send stays off
// and the dialog says which address is wrong.
TEST(MailDialogTest, RefusesAnAddressWithALineBreakOrThatIsNoAddress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Varnis2.INI"));
    MailRequest saved = mailTo(25, ReportFormat::Pdf);
    saved.Account.From = QStringLiteral("station@lab.example\r\nBcc: victim@evil.example");
    IniFile ini(path);
    SaveMailSettings(ini, saved);
    MailDialog dialog(LoadMailSettings(IniFile(path)));
    QPushButton *send = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Send"))
            send = b;
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(dialog.problem().startsWith(QStringLiteral("The sender is refused: the address "
                                                           "\"station@lab.example\\r\\nBcc:")))
        << dialog.problem().toStdString();
    dialog.from()->setText(QStringLiteral("Station <station@lab.example>"));
    EXPECT_TRUE(dialog.problem().isEmpty()) << dialog.problem().toStdString();
    EXPECT_TRUE(send->isEnabled());
    dialog.address()->setText(QStringLiteral("qa@lab.example, boss@"));
    EXPECT_EQ(dialog.problem(),
              QStringLiteral("The recipient is refused: \"boss@\" is not an e-mail address."));
    EXPECT_FALSE(send->isEnabled());
}

TEST(MailDialogTest, ShowsTheKeptSettingsWithAnEmptyPasswordAndReturnsWhatWasTyped)
{
    MailRequest initial = mailTo(2525, ReportFormat::Rtf);
    initial.Account.Password = QStringLiteral("not shown");
    MailDialog dialog(initial);
    EXPECT_EQ(dialog.address()->text(), QStringLiteral("qa@lab.example"));
    EXPECT_EQ(dialog.format()->currentText(), QStringLiteral("RTF"));
    EXPECT_EQ(dialog.port()->value(), 2525);
    EXPECT_TRUE(dialog.password()->text().isEmpty());
    EXPECT_EQ(dialog.password()->echoMode(), QLineEdit::Password);
    QPushButton *send = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Send"))
            send = b;
    dialog.address()->clear();
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled());
    dialog.address()->setText(QStringLiteral("boss@lab.example"));
    EXPECT_TRUE(send->isEnabled());
    dialog.password()->setText(QStringLiteral("typed"));
    dialog.format()->setCurrentIndex(1);
    dialog.useTls()->setChecked(false);
    const MailRequest r = dialog.request();
    EXPECT_EQ(r.To, QStringLiteral("boss@lab.example"));
    EXPECT_EQ(r.Account.Password, QStringLiteral("typed"));
    EXPECT_EQ(r.Format, ReportFormat::Excel97);
    EXPECT_FALSE(r.Account.UseTlsWhenOffered);
}

} // namespace
} // namespace varnis
