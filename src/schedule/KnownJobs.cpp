/*
 * Gathers the job files the schedule page starts with. KnownJobFolders picks the folders, and
 * JobFilesIn lists the "*.qv" regular files of each one, sorted. CollectKnownJobFiles merges those
 * lists and adds the job path of every task running this program. AddOnce keeps the first-seen
 * order, and it drops repeats by exact string comparison only.
 */
#include "schedule/KnownJobs.h"

#include "platform/FileAttributes.h"
#include "app/PathUtil.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "platform/TaskScheduler.h"
#include "schedule/JobTask.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool HasJobExtension(const std::string& name)
{
    // There must be at least one character before ".qv", so ".qv" alone is rejected and "x.qv" is
    // accepted.
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'q' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'v';
}

void AddOnce(std::vector<std::string>& list, const std::string& path)
{
    // The linear search keeps insertion order, which the callers rely on for documents-then-data
    // ordering.
    if (std::find(list.begin(), list.end(), path) == list.end())
        list.push_back(path);
}

} // namespace

std::vector<std::string> KnownJobFolders(const std::string& dataLocation)
{
    std::vector<std::string> folders;
    // The documents folder comes first, so its files are listed before those of the data location.
    for (const std::string& folder : {GetDocumentsFolder(), dataLocation}) {
        // The trailing slash is removed before comparing, so "/d/" and "/d" count as one folder.
        if (!folder.empty())
            AddOnce(folders, RemoveTrailingSlash(folder));
    }
    return folders;
}

std::vector<std::string> JobFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    // A missing or unreadable folder contributes no files.
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!HasJobExtension(name))
            continue;
        const std::string path = JoinPath(folder, name);
        // Directories or other entries named "*.qv" are left out.
        if (IsRegularFile(path))
            files.push_back(path);
    }
    ::closedir(dir);
    // readdir returns entries in no particular order, so they are sorted by byte value here.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> CollectKnownJobFiles(const std::vector<std::string>& folders,
                                              ITaskScheduler* scheduler, const std::string& programPath)
{
    std::vector<std::string> jobs;
    for (const std::string& folder : folders) {
        for (const std::string& path : JobFilesIn(folder))
            AddOnce(jobs, path);
    }
    // Without a scheduler, only the files found in the folders are returned.
    if (!scheduler)
        return jobs;
    for (const std::string& name : scheduler->Enum()) {
        ScheduledTask task;
        if (scheduler->Activate(name, task) != 0 || task.application != programPath)
            continue;
        const std::string job = JobSwitchOf(task.parameters);
        // A task's job is added only when its file still exists. A path that differs in spelling
        // from a folder entry is listed twice.
        if (!job.empty() && IsRegularFile(job))
            AddOnce(jobs, job);
    }
    return jobs;
}
