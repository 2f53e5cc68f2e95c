#pragma once
// Icons for archive entries in the restore browser: the theme's folder icon,
// and for a file the icon the desktop gives its type, looked up once per
// extension.

#include <QHash>
#include <QIcon>
#include <QString>

class CZipFileInfo;

class CEntryIcons {
public:
    QIcon IconFor(const CZipFileInfo& entry);
    QIcon FolderIcon();

private:
    QHash<QString, QIcon> m_byExtension; // lower-case extension; "/" for folders
};
