/*
 * Shows a job's report lines in a list and offers to print, preview or save them. ReportLinesModel
 * reads the job's ReportLines directly through its reference. Print and PrintPreview both render
 * through PrintTo and ReportPrinter, and Save asks for a path and hands it to SaveTo.
 */
#include "ui/ReportWindow.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "app/StringTable.h"
#include "engine/run/Report.h"
#include "job/QuorvalenDoc.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportPrinter.h"
#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTextFilesFilterId = 3202;

QString LineShown(const std::string& line)
{
    QString text = ToQString(line);
    // In the list a tab becomes four spaces; printing keeps the tabs and aligns them to tab stops
    // instead.
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return text;
}

QStringList ReportLinesOf(const CQuorvalenDoc& job)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(job.ReportLines.size()));
    for (const std::string& line : job.ReportLines)
        lines << ToQString(line);
    return lines;
}

} // namespace

ReportLinesModel::ReportLinesModel(const CQuorvalenDoc& job, QObject* parent)
    : QAbstractListModel(parent), m_job(job)
{
}

int ReportLinesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_job.ReportLines.size());
}

QVariant ReportLinesModel::data(const QModelIndex& index, int role) const
{
    // Rows past the current number of report lines return nothing, as do roles other than display.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return LineShown(m_job.ReportLines[static_cast<size_t>(index.row())]);
}

QVariant ReportLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return QStringLiteral("Report");
}

QString ReportWindowTitle(int reportTitleId)
{
    QString title = QStringLiteral("Backup Report");
    // Only the restore and calculate ids change the word; any other id keeps "Backup Report".
    if (reportTitleId == kRestoreReportTitle)
        title.replace(QStringLiteral("Backup"), QStringLiteral("Restore"));
    else if (reportTitleId == kCalculateReportTitle)
        title.replace(QStringLiteral("Backup"), QStringLiteral("Calculate"));
    return title;
}

QString QtFileFilter(const QString& pipeFilter)
{
    // Reads "name|pattern|name|pattern": "Text Files (*.txt)|*.txt;*.log|" becomes "Text Files
    // (*.txt *.log)". Empty parts are skipped, and a name with no pattern after it is dropped.
    const QStringList parts = pipeFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The name already shows the pattern ("Text Files (*.txt)"); Qt reads
        // the pattern from the parentheses, so give it the real one.
        QString name = parts[i];
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // Without parentheses, the whole name is kept.
        if (open >= 0)
            name = name.left(open).trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    // Qt separates filters with ";;".
    return filters.join(QStringLiteral(";;"));
}

CReportWindow::CReportWindow(const CQuorvalenDoc& job, QWidget* parent)
    : QDialog(parent), m_job(job), m_saveFolder(QDir::homePath())
{
    setWindowTitle(ReportWindowTitle(job.ReportTitleId));
    setSizeGripEnabled(true);

    m_model = new ReportLinesModel(job, this);
    m_list = new QTreeView(this);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setItemsExpandable(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFont(ReportFont(10));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The single column fits its longest line, so long lines scroll sideways instead of being cut
    // off.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    // The header keeps the dialog's font, while the rows use the fixed-width report font.
    m_list->header()->setFont(font());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(QStringLiteral("&Print..."),
                                            QDialogButtonBox::ActionRole);
    QPushButton* preview = buttons->addButton(QStringLiteral("Print Pre&view..."),
                                              QDialogButtonBox::ActionRole);
    QPushButton* save = buttons->addButton(QStringLiteral("&Save..."),
                                           QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setDefault(true);
    connect(print, &QPushButton::clicked, this, &CReportWindow::Print);
    connect(preview, &QPushButton::clicked, this, &CReportWindow::PrintPreview);
    connect(save, &QPushButton::clicked, this, &CReportWindow::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    const QFontMetrics metrics(m_list->font());
    // About 100 characters wide and 30 lines high in the report font.
    resize(metrics.horizontalAdvance(QLatin1Char('M')) * 100, metrics.lineSpacing() * 30);
    m_list->setFocus();
    ReplacePlaceholdersIn(*this);
}

void CReportWindow::Save()
{
    QFileDialog dialog(this, QStringLiteral("Save"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(StringId(kTextFilesFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // Falls back to the home folder when m_saveFolder no longer exists.
    dialog.setDirectory(QDir(m_saveFolder).exists() ? m_saveFolder : QDir::homePath());
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    // The dialog asks before a file is replaced (QFileDialog's own prompt).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Only the first selected path is saved.
    SaveTo(dialog.selectedFiles().constFirst());
}

bool CReportWindow::SaveTo(const QString& path)
{
    // The new report is written beside the old one and takes its name only
    // when complete, so a failed write leaves the old file as it was.
    const QFileInfo target(path);
    const std::string finalPath = ToStdString(path);
    // The partial file is ".<name>.part" in the target's folder: "/r/a.txt" writes
    // "/r/.a.txt.part". Staying in one folder keeps the final rename on one file system.
    const std::string partial = ToStdString(
        target.dir().filePath(QStringLiteral(".%1.part").arg(target.fileName())));
    // Every failure ends here: the partial file is removed, the message with the system's error
    // text is logged and shown, and false is returned.
    const auto failed = [&](int error) {
        const std::string text = "Unable to write the report file " + finalPath + ": " +
                                 std::strerror(error);
        ::unlink(partial.c_str());
        LogMessage("CReportWindow::SaveTo %s", text.c_str());
        ShowLoggedQtMessageBox(this, text, MB_OK | MB_ICONERROR, 0);
        return false;
    };
    ::unlink(partial.c_str());
    // A stale partial file is removed first, then O_EXCL creates a new, empty one. It is closed
    // again because WriteReportFile takes the path, not the descriptor.
    const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return failed(errno);
    ::close(file);
    // The whole report goes to the partial path; the file under the final name is still untouched
    // at this point.
    if (!WriteReportFile(m_job, partial, nullptr))
        return failed(errno);
    // rename replaces an existing file of the final name in one step.
    if (std::rename(partial.c_str(), finalPath.c_str()) != 0)
        return failed(errno);
    return true;
}

QString CReportWindow::PrintTitle() const
{
    // The job's own title string is used when the string table has it; otherwise the product's
    // name makes the title.
    if (m_job.ReportTitleId != 0 && HasStringId(m_job.ReportTitleId))
        return StringId(m_job.ReportTitleId);
    return QStringLiteral("%1 Backup / Restore Report").arg(ToQString(kProductName));
}

bool CReportWindow::PrintTo(QPrinter& printer) const
{
    PrintedDocument document;
    document.title = PrintTitle();
    document.lines = ReportLinesOf(m_job);
    document.footerName = ToQString(m_job.ReportJobName);
    // Without a valid report time, the footer date stays empty.
    if (m_job.ReportTime.IsValid())
        document.footerDate = ToQString(ReportDateTimeText(m_job.ReportTime.ToLocalTime()));
    document.bodyFont = ReportFont(10);
    // Printed lines keep their tabs and align them at one-inch stops.
    document.tabStops = true;
    const ReportPrinter printerJob(std::move(document));
    if (printerJob.Print(printer))
        return true;
    LogMessage("CReportWindow::PrintTo: the printer could not be started");
    return false;
}

void CReportWindow::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    // Lets the user choose pages, which Print reads as the printer's from/to range.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!PrintTo(printer))
        ShowLoggedQtMessageBox(this, "The printer could not be started.", MB_OK | MB_ICONERROR,
                               0);
}

void CReportWindow::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview asks for pages whenever it redraws, and each request is printed through PrintTo;
    // its result is not shown here.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintTo(*target); });
    // The preview opens at 1.2 times the report window's size.
    dialog.resize(size() * 1.2);
    dialog.exec();
}
