// Where a printout goes: the print dialog on the screen, or a printer a test prepares (a PDF file).
#pragma once

#include <QPrinter>
#include <memory>

class QWidget;

namespace varnis::readout
{

class PrintTarget
{
public:
    virtual ~PrintTarget() = default;
    // The printer chosen for one job, or null when the operator cancels. It stays owned by the target.
    virtual QPrinter *choosePrinter(QWidget *parent) = 0;
};

// PrintDialog1: the platform's print dialog with its defaults, over one printer kept for the run.
class DialogPrintTarget : public PrintTarget
{
public:
    DialogPrintTarget();
    ~DialogPrintTarget() override;
    QPrinter *choosePrinter(QWidget *parent) override;

private:
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace varnis::readout
