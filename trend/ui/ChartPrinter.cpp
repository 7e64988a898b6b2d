/*
 * Supplies the QPrinter a chart job goes to. DefaultPrinter builds a new printer only when the
 * system default changes or disappears. PdfFilePrinter builds one A4 portrait PDF printer in its
 * constructor and returns that same object every time.
 */
#include "trend/ui/ChartPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

DefaultPrinter::DefaultPrinter() = default;
DefaultPrinter::~DefaultPrinter() = default;

QPrinter *DefaultPrinter::printer()
{
    // The default may change while the program runs (or a printer appear).
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        m_printer.reset();
        return nullptr;
    }
    // The printer is kept while the default's name stays the same, so page settings made on it
    // carry over between jobs. A new name gets a new printer with default settings.
    if (!m_printer || m_printer->printerName() != info.printerName())
        m_printer = std::make_unique<QPrinter>(info, QPrinter::ScreenResolution);
    return m_printer.get();
}

// Reports the printer last built by printer(). It is empty before the first call and after the
// default has vanished.
QString DefaultPrinter::name() const { return m_printer ? m_printer->printerName() : QString(); }

PdfFilePrinter::PdfFilePrinter(const QString &path)
    : m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(path);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Portrait);
}

PdfFilePrinter::~PdfFilePrinter() = default;

QString PdfFilePrinter::name() const { return m_printer->outputFileName(); }
