/*
 * Builds the fallback type name, always with icon 0. The folder flag wins over any extension, and
 * only ASCII a–z are upper-cased, so "tar.gz" gives "TAR.GZ File".
 */
#include "platform/ShellType.h"

namespace {

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

ShellType DefaultShellType(const std::string& extension, bool folder)
{
    if (folder)
        return {"File Folder", 0};
    if (extension.empty())
        return {"File", 0};
    return {UpperAscii(extension) + " File", 0};
}
