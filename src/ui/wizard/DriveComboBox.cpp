/*
 * Fills a combo box with the volumes a backup may be written to, sorted by mount point. Each item
 * gets an icon for its drive kind and the volume label where there is one. An item's data is its
 * mount point, which SelectDriveOf and SelectedRoot work from. MoveDestinationToDrive rewrites a
 * destination path for another volume, using GetDriveRoot and the Zip folder to decide which part
 * of the path to keep.
 */
#include "ui/wizard/DriveComboBox.h"

#include "app/DriveInfo.h"
#include "app/PathUtil.h"
#include "platform/Volumes.h"
#include "ui/UiText.h"

#include <QStyle>

#include <algorithm>

namespace {

bool Offered(const VolumeInfo& volume)
{
    // Simulated volumes and the root are always offered; other fixed disks are offered only when
    // mounted under one of the folders below.
    if (volume.simulated || volume.root == "/")
        return true;
    switch (volume.driveType) {
    case DRIVE_REMOVABLE:
    case DRIVE_REMOTE:
    case DRIVE_CDROM:
        return true;
    default:
        break;
    }
    for (const char* folder : {"/media", "/mnt", "/home", "/run/media"}) {
        if (IsPathWithin(volume.root, folder))
            return true;
    }
    return false;
}

QIcon DriveIcon(const QStyle& style, int driveType)
{
    switch (driveType) {
    case DRIVE_CDROM: return style.standardIcon(QStyle::SP_DriveCDIcon);
    case DRIVE_REMOVABLE: return style.standardIcon(QStyle::SP_DriveFDIcon);
    case DRIVE_REMOTE: return style.standardIcon(QStyle::SP_DriveNetIcon);
    default: return style.standardIcon(QStyle::SP_DriveHDIcon);
    }
}

QString DriveText(const VolumeInfo& volume)
{
    const QString root = ToQString(volume.root);
    if (volume.label.empty())
        return root;
    return QStringLiteral("%1 (%2)").arg(ToQString(volume.label), root);
}

// The part of `path` below `folder` ("" when they are equal).
std::string PartBelow(const std::string& path, const std::string& folder)
{
    // `path` must start with `folder`. For example, "/media/usb/bk/a.zip" below "/media/usb" gives
    // "bk/a.zip"; below "/", only the leading slash is dropped.
    if (folder == "/")
        return path.substr(1);
    return path.size() > folder.size() ? path.substr(folder.size() + 1) : std::string();
}

} // namespace

CComboBoxExDrives::CComboBoxExDrives(QWidget* parent) : QComboBox(parent)
{
    FillDrives();
}

void CComboBoxExDrives::FillDrives()
{
    clear();
    std::vector<VolumeInfo> volumes = ListVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const VolumeInfo& a, const VolumeInfo& b) { return a.root < b.root; });
    for (const VolumeInfo& volume : volumes) {
        // A mount point that is already listed is skipped, so a volume reported twice appears
        // once.
        if (!Offered(volume) || findData(ToQString(volume.root)) >= 0)
            continue;
        addItem(DriveIcon(*style(), volume.driveType), DriveText(volume), ToQString(volume.root));
    }
}

void CComboBoxExDrives::SelectDriveOf(const std::string& path)
{
    // findData gives -1 for a volume that is not listed, which clears the selection.
    setCurrentIndex(findData(ToQString(GetDriveRoot(path))));
}

std::string CComboBoxExDrives::SelectedRoot() const
{
    return ToStdString(currentData().toString());
}

std::string MoveDestinationToDrive(const std::string& destination, const std::string& newRoot,
                                   const std::string& zipFolder)
{
    const std::string oldRoot = GetDriveRoot(destination);
    if (newRoot.empty() || oldRoot == newRoot)
        return destination;
    const std::string zip = RemoveTrailingSlash(zipFolder);
    // With the Zip folder "/home/u/Zip", moving "/home/u/Zip/a.zip" to "/media/usb" gives
    // "/media/usb/a.zip".
    if (!zip.empty() && IsPathUnder(zip, destination))
        return JoinPath(newRoot, PartBelow(destination, zip));
    // Back onto the volume of the Zip folder: into that folder, where the
    // user may write, rather than into the volume's root.
    if (!zip.empty() && GetDriveRoot(zip) == newRoot)
        return JoinPath(zip, FileNameOf(destination));
    // When the old volume is unknown, only the file name is kept. Otherwise, moving
    // "/media/a/x/b.zip" to "/media/b" gives "/media/b/x/b.zip".
    if (oldRoot.empty())
        return JoinPath(newRoot, FileNameOf(destination));
    return JoinPath(newRoot, PartBelow(destination, oldRoot));
}
