#pragma once
// Where the graph window prints its chart. The program hands the window the
// default printer; tests and scripts a PDF file.
//
// The printers work in screen resolution: the chart is laid out in screen
// pixels with fonts measured on the screen, and drawn on the page scaled as a
// whole, so that text and lines keep their proportions. The output stays
// vector graphics on either printer.
#include <QString>
#include <memory>

class QPrinter;

class ChartPrinter {
public:
    virtual ~ChartPrinter() = default;
    // The printer of the next job, kept from job to job (with its page
    // settings), or null when there is none.
    virtual QPrinter *printer() = 0;
    // Its name, for the boxes.
    virtual QString name() const = 0;
};

// The system's default printer; none when the system has no default printer.
class DefaultPrinter : public ChartPrinter {
public:
    DefaultPrinter();
    ~DefaultPrinter() override;
    QPrinter *printer() override;
    QString name() const override;

private:
    std::unique_ptr<QPrinter> m_printer;
};

// A PDF file, replaced by every job.
class PdfFilePrinter : public ChartPrinter {
public:
    explicit PdfFilePrinter(const QString &path);
    ~PdfFilePrinter() override;
    QPrinter *printer() override { return m_printer.get(); }
    QString name() const override;

private:
    std::unique_ptr<QPrinter> m_printer;
};
