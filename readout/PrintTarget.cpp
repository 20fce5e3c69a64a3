// The print dialog on the screen.
#include "readout/PrintTarget.h"

#include <QPrintDialog>

namespace varnis::readout
{

// The one printer serves every job, so settings made in the dialog stay for the next one.
DialogPrintTarget::DialogPrintTarget() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

DialogPrintTarget::~DialogPrintTarget() = default;

QPrinter *DialogPrintTarget::choosePrinter(QWidget *parent)
{
    QPrintDialog dialog(m_printer.get(), parent);
    // Any other result gives null.
    return dialog.exec() == QDialog::Accepted ? m_printer.get() : nullptr;
}

} // namespace varnis::readout
