#pragma once
// What the desktop calls a kind of file, for the contents lists and the
// report: a type name ("Text Document", "File Folder") and an icon index into
// the front end's small-icon list (0 when it keeps none).

#include <string>

struct ShellType {
    std::string typeName;
    int icon = 0;
};

// The name the core gives a type when nobody knows better: the upper-case
// extension followed by " File" ("TXT File"), "File" without an extension,
// "File Folder" for folders; icon 0.
ShellType DefaultShellType(const std::string& extension, bool folder);
