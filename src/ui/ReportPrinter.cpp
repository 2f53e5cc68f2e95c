/*
 * Lays out a PrintedDocument on a paged device and paints it with QPainter. Every measure comes
 * from GeometryOf in the device's own pixels, so margins and tab stops given in inches map to that
 * device. LinesPerPage and PageCount split the lines into pages, and Print draws each chosen
 * page's title, body and footer.
 */
#include "ui/ReportPrinter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <algorithm>

namespace {

struct PageGeometry {
    int pageWidth = 0;
    int pageHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
    // At least 1, so the division in LinesPerPage never divides by zero.
    int lineHeight = 1;
};

PageGeometry GeometryOf(QPagedPaintDevice& device, const QFont& bodyFont)
{
    PageGeometry g;
    // The whole sheet, from paper edge to paper edge, in device pixels.
    const QRect full = device.pageLayout().fullRectPixels(device.logicalDpiY());
    g.dpiX = device.logicalDpiX();
    g.dpiY = device.logicalDpiY();
    g.pageWidth = full.width();
    g.pageHeight = full.height();
    g.lineHeight = std::max(1, QFontMetrics(bodyFont, &device).lineSpacing());
    return g;
}

// Draws `line` at (x, y) with a tab stop every `tabWidth` from x.
void DrawTabbedLine(QPainter& painter, int x, int y, int lineHeight, const QString& line,
                    int tabWidth)
{
    const QFontMetrics metrics = painter.fontMetrics();
    int column = 0;
    const QStringList parts = line.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            column = (column / tabWidth + 1) * tabWidth;
        painter.drawText(QRect(x + column, y, metrics.horizontalAdvance(parts[i]) + 1, lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, parts[i]);
        column += metrics.horizontalAdvance(parts[i]);
    }
}

} // namespace

ReportPrinter::ReportPrinter(PrintedDocument document) : m_document(std::move(document)) {}

int ReportPrinter::LinesPerPage(QPagedPaintDevice& device) const
{
    const PageGeometry g = GeometryOf(device, m_document.bodyFont);
    // Example: 11 inches at 600 dpi are 6600 pixels; less 1200 leaves 5400, which at a line height
    // of 50 is 108 lines, and less 2 gives 106. A page always gets at least one line.
    return std::max(1, (g.pageHeight - 2 * g.dpiY) / g.lineHeight - 2);
}

int ReportPrinter::PageCount(QPagedPaintDevice& device) const
{
    return static_cast<int>(m_document.lines.size()) / LinesPerPage(device) + 1;
}

bool ReportPrinter::Print(QPrinter& printer) const
{
    // Margins are measured from the paper's edge, not the printable area.
    printer.setFullPage(true);
    const PageGeometry g = GeometryOf(printer, m_document.bodyFont);
    const int perPage = LinesPerPage(printer);
    const int pages = PageCount(printer);
    int first = 1;
    int last = pages;
    // A range is used only when the user chose one. A to-page of 0 means up to the last page, and
    // both ends are clamped: 2 to 9 of 5 pages prints pages 2 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;

    QFont titleFont = m_document.bodyFont;
    titleFont.setBold(true);
    const int marginX = g.dpiX / 2;
    const int marginY = g.dpiY / 2;
    const int textWidth = g.pageWidth - 2 * marginX;

    for (int page = first; page <= last; ++page) {
        // A new sheet starts before every page but the first, so no blank page comes first.
        if (page != first)
            printer.newPage();
        painter.setFont(titleFont);
        painter.drawText(QRect(marginX, marginY, textWidth, g.lineHeight * 2),
                         Qt::AlignHCenter | Qt::AlignTop, m_document.title);

        painter.setFont(m_document.bodyFont);
        const int begin = (page - 1) * perPage;
        const int end = std::min<int>(begin + perPage, m_document.lines.size());
        for (int i = begin; i < end; ++i) {
            // The body starts two line heights below the top margin, under the title's rectangle.
            const int y = marginY + (2 + i - begin) * g.lineHeight;
            if (m_document.tabStops) {
                // Using dpiX as the tab width puts the tab stops one inch apart.
                DrawTabbedLine(painter, marginX, y, g.lineHeight, m_document.lines[i], g.dpiX);
            } else {
                painter.drawText(QRect(marginX, y, textWidth, g.lineHeight),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
                                 m_document.lines[i]);
            }
        }

        // Three draws go into one rectangle and are told apart by their alignment.
        const QRect footer(marginX, g.pageHeight - marginY - 2 * g.lineHeight, textWidth,
                           g.lineHeight);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, m_document.footerName);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(page));
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, m_document.footerDate);
    }
    return painter.end();
}

QFont ReportFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(pointSize);
    return font;
}
