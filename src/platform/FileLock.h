#pragma once
// A cross-process lock held while a file is read, changed and saved, so two
// processes writing at the same moment do not undo each other's change.

#include <string>

class FileLock {
public:
    // Locks "<path>.lock" (created when missing, with the folders above it).
    // Waits for another holder; a lock that cannot be taken is not taken, and
    // the caller goes on unlocked rather than fail its write.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};
