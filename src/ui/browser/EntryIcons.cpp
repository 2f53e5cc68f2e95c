/*
 * Picks icons for restore-browser entries and caches each one in m_byExtension, keyed by the
 * lower-case extension, with "/" as the key for folders. A file's icon is looked up in the MIME
 * database, then in the icon theme, and falls back to the style's plain file icon.
 */
#include "ui/browser/EntryIcons.h"

#include "ui/UiText.h"
#include "zip/ZipFileInfo.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QString ExtensionOf(const std::string& name)
{
    // "archive" and "notes." both give an empty extension, and "a.TAR.GZ" gives "gz".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return {};
    return ToQString(name.substr(dot + 1)).toLower();
}

QIcon FileIconForExtension(const QString& extension)
{
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (extension.isEmpty())
        return fallback;
    const QMimeDatabase types;
    // A made-up name "x.<ext>" with MatchExtension lets the extension alone decide, without
    // reading any file.
    const QMimeType type = types.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    // An unknown extension gets the default type, and with it the plain file icon.
    if (!type.isValid() || type.isDefault())
        return fallback;
    // Tries the type's own theme icon, then its generic theme icon, then the style's file icon.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
}

} // namespace

QIcon CEntryIcons::FolderIcon()
{
    // Folders share the "/" key, so the folder icon is looked up only once.
    const QString key = QStringLiteral("/");
    auto found = m_byExtension.constFind(key);
    if (found != m_byExtension.constEnd())
        return *found;
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"),
                                        QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    m_byExtension.insert(key, icon);
    return icon;
}

QIcon CEntryIcons::IconFor(const CZipFileInfo& entry)
{
    if (entry.IsFolder())
        return FolderIcon();
    const QString extension = ExtensionOf(entry.m_strName);
    auto found = m_byExtension.constFind(extension);
    if (found != m_byExtension.constEnd())
        return *found;
    const QIcon icon = FileIconForExtension(extension);
    // Files with no extension are cached too, under the empty key.
    m_byExtension.insert(extension, icon);
    return icon;
}
