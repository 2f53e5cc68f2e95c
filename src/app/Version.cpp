/*
 * Builds version texts from compile-time definitions, which fall back to "0.0.0" and an empty
 * build text when the build does not set them.
 */
#include "app/Version.h"

#include <string>

#ifndef QV_VERSION
#define QV_VERSION "0.0.0"
#endif
#ifndef QV_SPECIAL_BUILD
#define QV_SPECIAL_BUILD ""
#endif

const char* ProgramVersion()
{
    return QV_VERSION;
}

const char* ProgramBuildText()
{
    return QV_SPECIAL_BUILD;
}

std::string ProgramVersionText()
{
    std::string version;
    for (const char* c = ProgramVersion(); *c; ++c) {
        if (*c == ' ')
            continue;
        // Spaces are dropped and commas become dots, so "1, 2, 3" gives "1.2.3".
        version += *c == ',' ? '.' : *c;
    }
    if (version.empty())
        return {};
    std::string text = "Version " + version;
    std::string build = ProgramBuildText();
    if (!build.empty())
        text += " (Build " + build + ")";
    return text;
}

std::string ShortProgramVersion()
{
    std::string version = ProgramVersion();
    std::size_t first = version.find('.');
    if (first == std::string::npos)
        return version + ".0";
    std::size_t second = version.find('.', first + 1);
    // "1.2.3" is cut at the second dot to "1.2"; "1.2" has no second dot and is kept whole.
    return version.substr(0, second);
}
