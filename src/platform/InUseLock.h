#pragma once
// Marks a file or folder as in use by a live process, so that a later run can
// tell what a killed run left behind from what a running one is still
// writing. The mark is an advisory whole-file lock (flock): the system drops
// it when the process ends, however it ends.

#include <string>

// Takes the mark on `fd` (a file or a folder opened by this process), waiting
// while another process briefly holds it. False when the file system keeps no
// such locks; the file is then simply never taken for abandoned.
bool MarkInUse(int fd);

// An abandoned file or folder, opened and marked by this process for as long
// as the object lives. Open fails when the path is missing, is a symbolic
// link, is of the other kind (file or folder), is marked by a live process,
// or cannot be marked at all: then it must be left alone.
class AbandonedEntry {
public:
    AbandonedEntry() = default;
    ~AbandonedEntry();
    AbandonedEntry(const AbandonedEntry&) = delete;
    AbandonedEntry& operator=(const AbandonedEntry&) = delete;

    bool Open(const std::string& path, bool folder);
    // True while `path` still names the entry that was opened (it was not
    // renamed away or replaced meanwhile). Check it right before removing.
    bool StillAt(const std::string& path) const;
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};
