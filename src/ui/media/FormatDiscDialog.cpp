/*
 * Tells the user that the disc in a drive is not formatted for direct writing and waits for that
 * to change. A disabled Format button, Retry and Cancel make up the buttons. A timer inspects the
 * drive every two seconds and ends the dialog with kRetry once a formatted disc with room is
 * found, which is the same code the Retry button gives. Cancel rejects the dialog, and any ending
 * of the dialog stops the timer.
 */
#include "ui/media/FormatDiscDialog.h"

#include "app/DriveInfo.h"
#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "media/DriveInspection.h"
#include "ui/UiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPollMilliseconds = 2000;

// Looks at the drive through the file system only: the dialog serves the
// direct method, which burns nothing.
bool FormattedDiscWithRoom(IFrontEnd& frontEnd, const std::string& drivePath)
{
    // Builds a local DiscContext from a fresh state and default settings, so the inspection is
    // passed none of the program's own state objects.
    DiscState state;
    ProgramSettings settings;
    DiscContext disc{state, frontEnd, settings, nullptr};
    DriveInfo info;
    // Uses the drive's root when one is found and the path as given otherwise. Both a successful
    // inspection and at least one free byte are needed, so a full disc keeps the dialog open.
    const std::string root = GetDriveRoot(drivePath);
    return GetDriveInfo(disc, root.empty() ? drivePath : root, info, true) && info.freeBytes > 0;
}

// The drive as the text names it: its mount point when known.
std::string DriveShown(const std::string& path)
{
    const std::string root = GetDriveRoot(path);
    // A root of "/" is treated like no root: for a drive whose root resolves to "/", the text
    // names the path as given rather than "/".
    return root.empty() || root == "/" ? path : root;
}

} // namespace

CFormatDiscDialog::CFormatDiscDialog(IFrontEnd& frontEnd, const std::string& drivePath,
                                     QWidget* parent)
    : QDialog(parent), m_frontEnd(frontEnd), m_drivePath(drivePath)
{
    setWindowTitle(tr("Format CD or DVD"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(
        tr("The CD or DVD in %1 is not formatted for writing files to it directly.\n\n"
           "No program that formats CDs and DVDs for direct writing was detected on this "
           "computer. Format the disc with the software of your CD or DVD writer, or choose "
           "another CD Writing Method in the CD / DVD options.\n\n"
           "This window closes by itself as soon as a formatted disc is in the drive. Choose "
           "Retry to look at the drive again, or Cancel to stop the backup.")
            .arg(ToQString(DriveShown(drivePath))));
    // Sets a minimum width of about 60 average characters, so the word-wrapped text does not
    // shrink to a narrow column.
    const int width = m_text->fontMetrics().averageCharWidth() * 60;
    m_text->setMinimumWidth(width);

    auto* buttons = new QDialogButtonBox(this);
    m_format = buttons->addButton(tr("&Format CD or DVD"), QDialogButtonBox::ActionRole);
    // The Format button stays disabled, and its tool tip says why.
    m_format->setEnabled(false);
    m_format->setToolTip(tr("No disc formatting program was detected"));
    QPushButton* retry = buttons->addButton(QDialogButtonBox::Retry);
    buttons->addButton(QDialogButtonBox::Cancel);
    retry->setDefault(true);
    // Retry ends the dialog with kRetry rather than Accepted. PollDrive ends it the same way, so
    // the caller cannot tell a click from a detection.
    connect(retry, &QPushButton::clicked, this, [this] { done(kRetry); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    ReplacePlaceholdersIn(*this);

    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &CFormatDiscDialog::PollDrive);
    // Stopping the timer on every ending, Cancel included, means no poll runs after the dialog has
    // closed.
    connect(this, &QDialog::finished, m_timer, &QTimer::stop);
    m_timer->start();
}

QString CFormatDiscDialog::Text() const
{
    return m_text->text();
}

void CFormatDiscDialog::PollDrive()
{
    // Each tick inspects the drive again and returns quietly while no usable disc is there.
    if (!FormattedDiscWithRoom(m_frontEnd, m_drivePath))
        return;
    LogMessage("CD formatted - ending Dialog");
    // The timer is stopped before done(), so no further tick can end the dialog a second time.
    m_timer->stop();
    raise();
    activateWindow();
    done(kRetry);
}
