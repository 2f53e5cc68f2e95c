#pragma once
// The report window of the last run: the job's report lines in one column
// headed "Report", in the report font with each tab shown as four spaces;
// Save writes them to a text file, Print and Print Preview print them with
// the report's page layout (ReportPrinter). The title is "Backup Report",
// with "Backup" replaced by "Restore" after a restore and by "Calculate"
// after a calculation.

#include <QAbstractListModel>
#include <QDialog>
#include <QString>

#include <string>

class CQuorvalenDoc;
class QPrinter;
class QTreeView;

// The report lines as a one-column list model (read on demand, so a report
// of a million lines opens at once).
class ReportLinesModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReportLinesModel(const CQuorvalenDoc& job, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const CQuorvalenDoc& m_job;
};

class CReportWindow final : public QDialog {
    Q_OBJECT
public:
    explicit CReportWindow(const CQuorvalenDoc& job, QWidget* parent = nullptr);

    // The folder Save starts in (the program's data folder).
    void SetSaveFolder(const QString& folder) { m_saveFolder = folder; }

    // Writes the report to `path`, replacing a file of that name only once
    // the new one is complete. Shows the system's message on failure.
    bool SaveTo(const QString& path);
    // Prints to `printer` with the report's page layout.
    bool PrintTo(QPrinter& printer) const;
    // The title printed on each page.
    QString PrintTitle() const;

    QTreeView* List() const { return m_list; }

public slots:
    void Save();
    void Print();
    void PrintPreview();

private:
    const CQuorvalenDoc& m_job;
    ReportLinesModel* m_model;
    QTreeView* m_list;
    QString m_saveFolder;
};

// "Backup Report", "Restore Report" or "Calculate Report" by the job's
// report title.
QString ReportWindowTitle(int reportTitleId);
// Qt's filter text from the program's "Name|pattern|Name|pattern||" form.
QString QtFileFilter(const QString& pipeFilter);
