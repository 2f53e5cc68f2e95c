#pragma once
// Printing a list of lines as the program prints its reports and jobs: half
// an inch of margin on every side, the title centred in bold at the top, the
// body two line heights below the top margin, and a footer one line height
// above the bottom margin with the name on the left, the page number in the
// middle and the date on the right.
//
//   lines per page = (page height − 2 × pixels per inch) ÷ line height − 2
//   pages          = lines ÷ lines per page + 1

#include <QFont>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;

struct PrintedDocument {
    QString title;
    QStringList lines;
    QString footerName;
    QString footerDate;  // empty: no date
    QFont bodyFont;      // the title uses the same face in bold
    bool tabStops = false; // lines are drawn with one tab stop at one inch
};

class ReportPrinter {
public:
    explicit ReportPrinter(PrintedDocument document);

    // For `device` (a printer, a PDF writer): the lines on one page and the
    // number of pages.
    int LinesPerPage(QPagedPaintDevice& device) const;
    int PageCount(QPagedPaintDevice& device) const;

    // Prints the pages `printer` asks for (all, or its from/to range).
    // Returns false when the printer could not be started.
    bool Print(QPrinter& printer) const;

private:
    PrintedDocument m_document;
};

// The report font: the fixed-width face of the system at `pointSize`.
QFont ReportFont(int pointSize = 10);
