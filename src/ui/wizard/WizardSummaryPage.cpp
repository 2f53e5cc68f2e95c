/*
 * Gathers what the wizard's run will do into label and value lines and shows them on the "Wizard
 * Complete" page. WizardSummaryLines reads the restore settings for a restore or the job document
 * for a backup. OnSetActive rebuilds the form from those lines each time the page is shown, so
 * SetOperation must be called before it. Advanced opens the restore options dialog and writes the
 * accepted choices back into the settings, recent folders and document. It then rebuilds the lines
 * and emits edited. Save hands the job to SaveJob.
 */
#include "ui/wizard/WizardSummaryPage.h"

#include "app/DriveInfo.h"
#include "app/Log.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/backup/BackupRunDestination.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreWindow.h"
#include "job/QuorvalenDoc.h"
#include "media/DriveInspection.h"
#include "ui/UiText.h"
#include "ui/browser/RestoreOptionsDialog.h"
#include "ui/wizard/WizardRestoreFileTreePage.h"
#include "ui/wizard/WizardJobFiles.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <ctime>

namespace {

constexpr int kSubtitleId = 3185;         // "Click the Backup button or change options"
constexpr int kHeadingId = 3297;          // "Quorvalen Wizard Complete"
constexpr int kBackupIntroId = 3298;      // "... press the Backup button."
constexpr int kRestoreIntroId = 3299;     // "... press the Restore button."
constexpr int kNoneSelectedId = 3187;     // "<None Selected>"
constexpr int kRestoreOptionsCaptionId = 3312; // "Restore from a Zip File"

QString OrNone(const std::string& text)
{
    // An empty setting is shown as the none-selected text rather than as a blank value.
    return text.empty() ? StringId(kNoneSelectedId) : ToQString(text);
}

QString BackupFolders(const CQuorvalenDoc& doc)
{
    // No folders gives the none-selected text, more than one a fixed placeholder, and exactly one
    // its own path.
    if (doc.IncludedFolders.empty())
        return StringId(kNoneSelectedId);
    if (doc.IncludedFolders.size() > 1)
        return QStringLiteral("<Multiple Folders>");
    return ToQString(doc.IncludedFolders.front());
}

std::string CompleteDestination(const JobOptions& options)
{
    // The name is built with the current time, so any date or time added to it is that of the
    // moment the summary is made.
    return BuildDestinationName(options.m_strBackupZipFile, options.m_bAddDateToFileName,
                                options.m_bAddTimeToFileName, options.m_bAddBackupTypeToFileName,
                                BackupTypeDisplayName(options.m_nBackupType), std::time(nullptr));
}

QString JobOptionsText(IProgram& program, const std::string& destination)
{
    std::string burnMethod;
    // A burn method is passed only when the destination's drive counts as a CD drive; for any
    // other drive it stays empty.
    if (GetEffectiveDriveType(GetDriveRoot(destination)) == DRIVE_CDROM)
        burnMethod = GetBurnMethodName(program.Settings().cdMethod);
    QStringList lines;
    for (const std::string& line : program.Doc().BuildJobSummaryLines(burnMethod))
        lines << ToQString(line);
    return lines.join(QLatin1Char('\n'));
}

QString RestoreTarget(const RestoreSettings& settings)
{
    // Only a folder restore has a path to show; every other restore type shows its name.
    if (settings.restoreType == RestoreType::RestoreFolder)
        return OrNone(settings.restoreFolder);
    return QString::fromUtf8(RestoreTypeName(settings.restoreType));
}

} // namespace

std::vector<std::pair<QString, QString>> WizardSummaryLines(IProgram& program,
                                                            WizardOperation operation)
{
    if (operation == WizardOperation::Restore) {
        const RestoreSettings& settings = program.Restore();
        return {{QStringLiteral("Restore File:"), OrNone(settings.restoreArchive)},
                {QStringLiteral("Restore To:"), RestoreTarget(settings)},
                {QStringLiteral("Options:"), ToQString(RestoreSummaryText(settings))}};
    }
    const CQuorvalenDoc& doc = program.Doc();
    // Built once so the location line and the drive test behind the options line use the same
    // name.
    const std::string destination = CompleteDestination(doc.m_Options);
    return {{QStringLiteral("Backup Folders:"), BackupFolders(doc)},
            {QStringLiteral("Backup Location:"), ToQString(destination)},
            {QStringLiteral("Backup Type:"),
             ToQString(BackupTypeDisplayName(doc.m_Options.m_nBackupType))},
            {QStringLiteral("Options:"), JobOptionsText(program, destination)}};
}

CWizardSummaryPage::CWizardSummaryPage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Wizard Complete"), kSubtitleId, 0, parent)
{
    m_heading = new QLabel(StringId(kHeadingId), this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_heading->setFont(bold);
    m_intro = new QLabel(this);
    m_intro->setWordWrap(true);
    // A job with many options has more lines than the page has room for:
    // they scroll rather than being squeezed into one another.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // Resizable and with no horizontal bar, the lines take the view's width and wrap their values
    // instead of scrolling sideways.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines = new QWidget(scroller);
    scroller->setWidget(m_lines);
    m_linesLayout = new QFormLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    // Keeps each label beside its value rather than above it.
    m_linesLayout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_linesLayout->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_save = new QPushButton(QStringLiteral("&Save..."), this);
    m_advanced = new QPushButton(QStringLiteral("A&dvanced..."), this);
    connect(m_advanced, &QPushButton::clicked, this, &CWizardSummaryPage::ShowRestoreOptions);
    connect(m_save, &QPushButton::clicked, this, [this] {
        SaveJob(m_program, this);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_advanced);
    buttons->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_intro);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(scroller, 1);
    layout->addLayout(buttons);
    m_focusControl = m_save;
    ReplacePlaceholdersIn(*this);
}

void CWizardSummaryPage::OnSetActive()
{
    const bool restore = m_operation == WizardOperation::Restore;
    m_intro->setText(StringId(restore ? kRestoreIntroId : kBackupIntroId));
    m_advanced->setVisible(restore);
    // removeRow also deletes the row's labels, so repeated activations do not pile up widgets.
    while (m_linesLayout->rowCount() > 0)
        m_linesLayout->removeRow(0);
    // The lines come fresh from the current settings and job, so changes made on earlier pages or
    // under Advanced show up here.
    for (const auto& [label, value] : WizardSummaryLines(m_program, m_operation)) {
        auto* name = new QLabel(label, m_lines);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* text = new QLabel(value, m_lines);
        text->setWordWrap(true);
        // Lets the user select and copy a value, such as a long path.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_linesLayout->addRow(name, text);
    }
}

void CWizardSummaryPage::ShowRestoreOptions()
{
    RestoreSettings& settings = m_program.Restore();
    std::vector<std::string>& recentFolders = m_program.Settings().restoreFolders;
    CQuorvalenDoc& doc = m_program.Doc();
    // "Selected Files" is offered when the user checked only some entries.
    const bool someChecked = AnyContentsSelected(doc) && !AllContentsSelected(doc);
    CRestoreOptionsDialog dialog(CRestoreOptionsModel::For(settings, someChecked), recentFolders,
                                 StringId(kRestoreOptionsCaptionId), this);
    // A cancelled dialog changes nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CRestoreOptionsModel chosen = dialog.Fields();
    // Ok writes the choices into the restore settings and recent folders before ApplyFilesChoice,
    // which reads each archive entry's selection flag by index.
    chosen.Ok(settings, recentFolders);
    chosen.ApplyFilesChoice(doc, [&doc](size_t index) {
        return doc.ZipContents.GetAt(int(index))->m_bSelected != 0;
    });
    // Rebuilds the lines so they show the new options.
    OnSetActive();
    emit edited();
}

QString CWizardSummaryPage::Subtitle() const
{
    QString text = CWizardBasePage::Subtitle();
    // Only a restore changes the inherited subtitle, and the replacement needs the exact words
    // "Backup button" in it.
    if (m_operation == WizardOperation::Restore)
        text.replace(QStringLiteral("Backup button"), QStringLiteral("Restore button"));
    return text;
}

QString CWizardSummaryPage::HeadingText() const
{
    return m_heading->text();
}

QString CWizardSummaryPage::IntroText() const
{
    return m_intro->text();
}

QStringList CWizardSummaryPage::LinesText() const
{
    QStringList lines;
    for (int row = 0; row < m_linesLayout->rowCount(); ++row) {
        // Both roles of every row hold a QLabel, because OnSetActive adds only such rows.
        auto* label = qobject_cast<QLabel*>(m_linesLayout->itemAt(row, QFormLayout::LabelRole)->widget());
        auto* value = qobject_cast<QLabel*>(m_linesLayout->itemAt(row, QFormLayout::FieldRole)->widget());
        lines << label->text() + QLatin1Char(' ') + value->text();
    }
    return lines;
}
