// The close that cannot ask: what the main window does on SIGTERM and SIGHUP.
#include "mainwin/Form1Unit.h"

#include "history/window/TfrmReport.h"

#include <QCoreApplication>
#include <cstdio>

namespace varnis
{

void TForm1::closeWithoutAsking()
{
    if (m_closingWithoutAsking)
        return; // already on its way
    m_closingWithoutAsking = true;
    // A modal window does not stop a close from the program itself; a running search puts it off until
    // it has stopped (closeEvent).
    close();
}

void TForm1::keepRowsWithoutAsking()
{
    // As at every close with Auto Save on, the rows go to the dated file. Otherwise, or when that fails,
    // the working file keeps them, and the next start takes them up as unsaved, so that its close asks.
    if (m_history->AutoSaveOn) {
        try {
            m_history->WriteDatedFile();
        } catch (const std::exception &e) {
            tellAtClose(QString::fromUtf8(e.what()));
        }
        if (m_history->isSaved())
            return;
    }
    // Unsaved, the close keeps the working file.
    try {
        m_history->WriteWorkingFile();
    } catch (const std::exception &e) {
        // The file as the last measurement left it is kept all the same.
        tellAtClose(QString::fromUtf8(e.what()));
    }
}

void TForm1::tellAtClose(const QString &text)
{
    if (!m_closingWithoutAsking) {
        dialogs().messageBox(text, QCoreApplication::applicationName(), MsgButtons::Ok, MsgIcon::None);
        return;
    }
    // A message box would hold the end up until the session kills the program.
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace varnis
