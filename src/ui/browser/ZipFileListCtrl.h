#pragma once
// The restore browser's file list: the job's archive contents as a virtual
// list (CZipFileListModel), rows drawn on demand, so an archive of hundreds
// of thousands of entries shows at once.

#include <QTableView>

#include <optional>
#include <string>

class CQuorvalenDoc;
class CZipFileListModel;

class CZipFileListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CZipFileListCtrl(QWidget* parent = nullptr);

    // Empties the list and refers it to job.ZipContents, every entry shown.
    void FillListFromZipFile(CQuorvalenDoc& job);
    // Only the entries directly inside `folder`; nullopt: every entry.
    void ShowFolder(std::optional<std::string> folder);
    // Forgets the contents: call before job.ZipContents is read again.
    void ClearList();
    // The entries' selected flags changed outside the list.
    void RefreshChecks();
    CZipFileListModel* Model() const { return m_model; }

signals:
    void CheckStatesChanged();

private:
    CZipFileListModel* m_model;
};
