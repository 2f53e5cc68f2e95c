/*
 * Composes one line of text naming the operating system from the os-release file and the uname
 * fields. ParseOsRelease turns the file's KEY=value lines into a map. ComposeOsVersionText picks
 * the distribution name from that map and appends the kernel name, the trimmed kernel release and
 * the machine. OsVersionText supplies the real file contents and uname data.
 */
#include "platform/OsVersion.h"

#include <fstream>
#include <map>
#include <sstream>
#include <sys/utsname.h>

namespace {

std::map<std::string, std::string> ParseOsRelease(std::string_view text)
{
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t equals = line.find('=');
        // Comment lines, blank lines and lines without '=' are skipped. A later line with the same
        // key overwrites an earlier one.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        std::string_view value = line.substr(equals + 1);
        std::string unquoted;
        char quote = 0;
        // A value may start with a single or double quote, and then ends at the matching quote:
        // VERSION="12 (bookworm)" gives 12 (bookworm). An unquoted value runs to the end of the
        // line.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            quote = value.front();
            value.remove_prefix(1);
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (quote && value[i] == quote)
                break;
            // A backslash keeps the next character literally, so \" inside a quoted value does not
            // end it.
            if (value[i] == '\\' && i + 1 < value.size()) {
                unquoted += value[++i];
                continue;
            }
            unquoted += value[i];
        }
        fields[std::string(line.substr(0, equals))] = unquoted;
    }
    return fields;
}

std::string ReadTextFile(const char* path)
{
    std::ifstream file(path);
    if (!file)
        return {};
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

} // namespace

std::string ComposeOsVersionText(std::string_view osRelease, std::string_view kernelName,
                                 std::string_view kernelRelease, std::string_view machine)
{
    auto fields = ParseOsRelease(osRelease);
    std::string text = fields["PRETTY_NAME"];
    if (text.empty()) {
        text = fields["NAME"];
        if (!fields["VERSION"].empty())
            text += (text.empty() ? "" : " ") + fields["VERSION"];
    }
    std::size_t cut = 0;
    // Only the leading digits and dots are kept, so "6.1.0-13-amd64" becomes "6.1.0". A release
    // that starts with any other character is left out entirely.
    while (cut < kernelRelease.size() &&
           ((kernelRelease[cut] >= '0' && kernelRelease[cut] <= '9') || kernelRelease[cut] == '.'))
        ++cut;
    std::string kernel(kernelName);
    if (cut > 0)
        kernel += (kernel.empty() ? "" : " ") + std::string(kernelRelease.substr(0, cut));
    if (!machine.empty())
        kernel += (kernel.empty() ? "" : " ") + std::string(machine);
    if (text.empty())
        return kernel;
    if (kernel.empty())
        return text;
    return text + " " + kernel;
}

std::string OsVersionText()
{
    std::string osRelease = ReadTextFile("/etc/os-release");
    if (osRelease.empty())
        osRelease = ReadTextFile("/usr/lib/os-release");
    struct utsname names{};
    // When uname fails, the kernel parts are passed as empty strings and the text rests on
    // os-release alone.
    bool haveUname = ::uname(&names) == 0;
    std::string text = ComposeOsVersionText(osRelease, haveUname ? names.sysname : "",
                                            haveUname ? names.release : "",
                                            haveUname ? names.machine : "");
    if (text.empty())
        return "Unable to get Linux Version Information";
    return text;
}
