#pragma once
// CComboBoxExDrives: the mounted volumes a backup can go to, each with an
// icon for its kind and its label or mount point. System mounts (kernel
// interfaces, the runtime tmpfs folders) are left out; the root, removable
// media, disc drives, network shares and mounts under /media, /mnt and /home
// are listed. Can select the volume that holds a given path.

#include <QComboBox>

#include <string>

class CComboBoxExDrives final : public QComboBox {
    Q_OBJECT
public:
    explicit CComboBoxExDrives(QWidget* parent = nullptr);

    // Lists the volumes again.
    void FillDrives();
    // Selects the volume holding `path`; no selection when none is listed.
    void SelectDriveOf(const std::string& path);
    // The mount point of the selected volume; empty when none is selected.
    std::string SelectedRoot() const;
};

// `destination` moved onto the volume mounted at `newRoot` (unchanged when it
// is there already): a destination under `zipFolder` (the default Zip
// folder) keeps the part below that folder, so the archive lands at the top
// of the new volume; a destination moved onto the Zip folder's own volume
// goes into that folder; any other keeps the part below its mount point.
std::string MoveDestinationToDrive(const std::string& destination, const std::string& newRoot,
                                   const std::string& zipFolder);
