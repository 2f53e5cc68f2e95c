/*
 * Writes test archives by running peers: python3 with a script built as text, or Info-ZIP's zip.
 * The archive path is passed as sys.argv[1] instead of being spliced into the script. Each writer
 * first checks that its program is on PATH. On failure it returns false and writes a message into
 * `*error`, so `error` must not be null.
 */
#include "ArchiveFixtures.h"

#include "support/Process.h"

namespace {

// Escapes backslashes and single quotes for a Python literal: it's becomes 'it\'s'.
std::string PythonString(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

bool RunPython(const std::string& script, const std::filesystem::path& archive, std::string* error)
{
    if (!HaveProgram("python3")) {
        *error = "python3 is needed to write the test archives (apt-get install python3)";
        return false;
    }
    const ProcessResult python = RunProcess({"python3", "-c", script, archive.string()});
    if (python.exitCode == 0)
        return true;
    *error = "python3 failed: " + python.output;
    return false;
}

} // namespace

bool WritePythonArchive(const std::filesystem::path& archive, const ArchiveEntries& entries, std::string* error)
{
    std::string list = "[";
    for (const auto& [name, contents] : entries)
        list += "(" + PythonString(name) + ", " + PythonString(contents) + "),";
    list += "]";
    // Every entry gets the same fixed date and Unix-made-by. Folder entries get mode 40755 in the
    // high 16 bits plus the 0x10 MS-DOS folder bit; files get 0644. The conditional binds loosest,
    // so it chooses between the two whole values.
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                               "    for name, data in " + list + ":\n"
                               "        info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))\n"
                               "        info.create_system = 3\n"
                               "        info.external_attr = (0o40755 << 16) | 0x10 if name.endswith('/') else 0o644 << 16\n"
                               "        z.writestr(info, data, zipfile.ZIP_DEFLATED)\n";
    return RunPython(script, archive, error);
}

bool WriteNumberedArchive(const std::filesystem::path& archive, int count, std::string* error)
{
    const std::string script = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                               "    for i in range(" + std::to_string(count) + "):\n"
                               "        info = zipfile.ZipInfo('d%02d/f%05d.txt' % (i % 7, i), (2024, 5, 6, 7, 8, 10))\n"
                               "        z.writestr(info, 'x%d' % i)\n";
    return RunPython(script, archive, error);
}

bool WriteInfoZipArchive(const std::filesystem::path& archive, const std::filesystem::path& source,
                         std::string* error)
{
    if (!HaveProgram("zip")) {
        *error = "Info-ZIP's zip is needed as a peer (apt-get install zip)";
        return false;
    }
    // zip runs inside `source` and archives ".", so stored paths are relative to `source`.
    const ProcessResult zip = RunProcess({"zip", "-r", "-q", archive.string(), "."}, {}, source.string());
    if (zip.exitCode == 0)
        return true;
    *error = "zip failed: " + zip.output;
    return false;
}
