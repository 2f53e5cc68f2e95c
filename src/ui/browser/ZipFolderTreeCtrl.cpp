/*
 * Shows an archive's contents as a folder tree through its own CZipFolderTreeModel. SetZipFile
 * reads the archive into job.ZipContents with FillZipFileInfoArray and passes itself as the
 * progress sink, so OnZipContentsProgress rewrites the model's message row during the read. It
 * then sorts the entries by folder and builds the tree. m_strZipFile and m_job record what is
 * shown, so a repeated request for the same archive and job returns at once.
 */
#include "ui/browser/ZipFolderTreeCtrl.h"

#include "app/Log.h"
#include "job/QuorvalenDoc.h"
#include "ui/UiText.h"
#include "ui/browser/ZipFolderTreeModel.h"
#include "zip/ZipFileInfo.h"

#include <QApplication>
#include <QHeaderView>

#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kLoadingText = "Loading Zip File...";
constexpr const char* kGettingInformationText = "Getting Zip File Information";
// The loading text changes only every this many items (and at the last), so
// a large archive does not spend its time repainting.
constexpr int kProgressStep = 123;

// Two names for one archive: the same path, or paths that differ only in case
// and lead to the same file (a case-insensitive file system, such as a FAT
// stick). Paths of two different files that differ only in case are two
// archives here.
bool SameArchive(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Paths of different length, or that differ in more than letter case, are never one archive;
    // only case-only differences are checked on disk.
    if (a.size() != b.size() || ::strcasecmp(a.c_str(), b.c_str()) != 0)
        return false;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    // The same device and inode mean one file, as with /media/A.ZIP and /media/a.zip on a
    // case-insensitive stick. If either path cannot be statted, they count as two.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool InFolderOrder(const CZipFileInfoArray& contents)
{
    // True only when the array already has SortByFolder's method and direction and reports its
    // items in that order.
    return contents.GetSortMethod() == 7 && contents.GetSortDirection() == 1 && contents.InSortedOrder();
}

// By folder, ascending. The contents are read in archive order under that
// method already, so setting the method alone would leave them unsorted.
void SortByFolder(CZipFileInfoArray& contents)
{
    if (InFolderOrder(contents))
        return;
    if (contents.GetSortMethod() == 7 && contents.GetSortDirection() == 1)
        contents.SortObjects();
    else
        contents.SetSortMethod(7, 1);
}

QString ArchiveName(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return ToQString(name.empty() ? path : name);
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CZipFolderTreeCtrl::CZipFolderTreeCtrl(QWidget* parent) : QTreeView(parent), m_model(new CZipFolderTreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(m_model, &CZipFolderTreeModel::CheckStatesChanged, this, &CZipFolderTreeCtrl::CheckStatesChanged);
}

CZipFolderTreeCtrl::~CZipFolderTreeCtrl() = default;

bool CZipFolderTreeCtrl::SetZipFile(RunContext& run, CQuorvalenDoc& job, const std::string& archivePath,
                                    std::string* errorText)
{
    LogMessage("CZipFolderTreeCtrl::SetZipFile %s", archivePath.c_str());
    if (!m_strZipFile.empty() && SameArchive(m_strZipFile, archivePath) && m_job == &job)
        return true;
    const WaitCursor wait;
    m_job = &job;
    m_strZipFile = archivePath;
    m_bLoading = true;
    ShowNow(QString::fromLatin1(kLoadingText));
    const bool read = FillZipFileInfoArray(run, job, archivePath, false, this, errorText);
    m_bLoading = false;
    if (!read) {
        // Forgetting the name makes the next request for this archive read it again; clearing the
        // model also removes the loading message.
        m_strZipFile.clear();
        m_model->Clear();
        return false;
    }
    SortByFolder(job.ZipContents);
    job.ZipContents.AddParentFolders();
    // FillTreeFromZipFile sorts again, and that does nothing while the array is still in folder
    // order.
    FillTreeFromZipFile(job);
    return true;
}

void CZipFolderTreeCtrl::FillTreeFromZipFile(CQuorvalenDoc& job)
{
    const WaitCursor wait;
    LogMessage("FillTreeFromZipFile %s", job.ZipContents.m_strZipPath.c_str());
    m_job = &job;
    setUpdatesEnabled(false);
    m_model->Clear();
    LogMessage("FillTreeFromZipFile Finished DeleteAllItems");
    SortByFolder(job.ZipContents);
    const QString rootName =
        ArchiveName(job.ZipContents.m_strZipPath.empty() ? m_strZipFile : job.ZipContents.m_strZipPath);
    const int items = m_model->Fill(job.ZipContents, rootName);
    setExpanded(m_model->RootIndex(), true);
    LogMessage("CZipFolderTreeCtrl::FillTreeFromZipFile Items %d", items);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CZipFolderTreeCtrl::ClearTree()
{
    m_strZipFile.clear();
    m_model->Clear();
}

void CZipFolderTreeCtrl::RefreshChecks()
{
    m_model->ReadSelection();
}

bool CZipFolderTreeCtrl::HasSelectedEntries() const
{
    if (!m_job)
        return false;
    const CZipFileInfoArray& contents = m_job->ZipContents;
    for (int i = 0; i < contents.GetSize(); ++i) {
        if (contents.GetAt(i)->m_bSelected)
            return true;
    }
    return false;
}

void CZipFolderTreeCtrl::OnZipContentsProgress(int first, int second)
{
    if (first == 1) {
        ShowNow(QString::fromLatin1(kGettingInformationText));
        return;
    }
    // Item 1 shows the information text; after that only every 123rd item and the last one update
    // the text, so for 500 items that is 123, 246, 369, 492 and 500.
    if (first % kProgressStep != 0 && first != second)
        return;
    ShowNow(QStringLiteral("Loading Item %1 of %2").arg(first).arg(second));
}

void CZipFolderTreeCtrl::ShowNow(const QString& text)
{
    m_model->ShowMessage(text);
    // The read blocks the event loop, so the text is painted at once instead of being queued.
    if (isVisible())
        viewport()->repaint();
}
