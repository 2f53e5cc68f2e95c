/*
 * Checks a burned image by running xorriso on the "stdio:" pseudo-drive behind it, once per query.
 * Each query stores xorriso's whole output in the mutable m_output, so const queries can still
 * leave text for failure messages.
 */
#include "support/XorrisoDisc.h"

#include "support/Process.h"

#include <sstream>

bool XorrisoDisc::Available()
{
    return HaveProgram("xorriso");
}

std::vector<std::string> XorrisoDisc::JolietPaths() const
{
    std::vector<std::string> paths;
    // With Rock Ridge off and Joliet on, xorriso lists the Joliet names.
    ProcessResult result = RunProcess({"xorriso", "-rockridge", "off", "-joliet", "on", "-indev",
                                       "stdio:" + m_image, "-find", "/", "--"});
    m_output = result.output;
    if (result.exitCode != 0)
        return paths;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines wrapped in single quotes are kept, and the root "'/'" is dropped;
        // "'/Backups/b.zip'" becomes "/Backups/b.zip".
        if (line.size() < 3 || line.front() != '\'' || line.back() != '\'' || line == "'/'")
            continue;
        paths.push_back(line.substr(1, line.size() - 2));
    }
    return paths;
}

bool XorrisoDisc::Extract(const std::string& discPath, const std::string& localPath) const
{
    ProcessResult result =
        RunProcess({"xorriso", "-rockridge", "off", "-joliet", "on", "-osirrox", "on", "-indev",
                    "stdio:" + m_image, "-extract", discPath, localPath});
    m_output = result.output;
    return result.exitCode == 0;
}

int XorrisoDisc::Sessions() const
{
    ProcessResult result = RunProcess({"xorriso", "-indev", "stdio:" + m_image, "-toc"});
    m_output = result.output;
    int sessions = 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // A failing run still reaches this count and simply finds no session lines.
        if (line.rfind("ISO session", 0) == 0)
            ++sessions;
    }
    return sessions;
}
