/*
 * Sets up a table view over its own CZipFileListModel, with fixed row heights and column widths
 * taken from sample texts. It forwards its calls and the model's check signal to that model. The
 * model keeps a pointer into job.ZipContents, so ClearList must come before that array is
 * refilled.
 */
#include "ui/browser/ZipFileListCtrl.h"

#include "app/Log.h"
#include "job/QuorvalenDoc.h"
#include "ui/browser/ZipFileListModel.h"

#include <QHeaderView>

CZipFileListCtrl::CZipFileListCtrl(QWidget* parent) : QTableView(parent), m_model(new CZipFileListModel(this))
{
    setModel(m_model);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalHeader()->hide();
    // One height for every row: nothing is measured per entry.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height is the font height plus twice the descent plus two pixels: a font 16 high with
    // descent 4 gives rows 26 high.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + fontMetrics().descent() * 2 + 2);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Wide enough for the usual texts of each column in the window's font.
    const QFontMetrics metrics = fontMetrics();
    // Each measured column gets three average characters of room beyond its sample text.
    const int margin = metrics.averageCharWidth() * 3;
    setColumnWidth(CZipFileListModel::NameColumn, metrics.averageCharWidth() * 32);
    setColumnWidth(CZipFileListModel::SizeColumn, metrics.horizontalAdvance(QStringLiteral("9,999,999 KB")) + margin);
    setColumnWidth(CZipFileListModel::TypeColumn, metrics.horizontalAdvance(QStringLiteral("Excel 2007 spreadsheet")) + margin);
    setColumnWidth(CZipFileListModel::ModifiedColumn, metrics.horizontalAdvance(QStringLiteral("28 September 2024 09:06")) + margin);
    // The last column, Attributes, has no set width and takes the remaining space.
    horizontalHeader()->setStretchLastSection(true);
    connect(m_model, &CZipFileListModel::CheckStatesChanged, this, &CZipFileListCtrl::CheckStatesChanged);
}

void CZipFileListCtrl::FillListFromZipFile(CQuorvalenDoc& job)
{
    m_model->SetContents(job.ZipContents);
    LogMessage("    CZipFileListCtrl::FillListFromZipFile LVS_OWNERDATA Items: %d", m_model->rowCount());
}

void CZipFileListCtrl::ShowFolder(std::optional<std::string> folder)
{
    m_model->ShowFolder(std::move(folder));
}

void CZipFileListCtrl::ClearList()
{
    m_model->Clear();
}

void CZipFileListCtrl::RefreshChecks()
{
    m_model->ReadSelection();
}
