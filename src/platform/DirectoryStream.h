#pragma once
// Reading a folder's entries one by one, as the system gives them (no
// order, "." and ".." included); the stream is closed when the object goes.
// Fd() serves calls relative to the folder (fstatat).

#include <dirent.h>
#include <string>

class DirectoryStream {
public:
    explicit DirectoryStream(const std::string& path) : m_dir(::opendir(path.c_str())) {}
    ~DirectoryStream()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    bool IsOpen() const { return m_dir != nullptr; }
    int Fd() const { return ::dirfd(m_dir); }
    // The next entry, nullptr at the end.
    struct dirent* Next() { return ::readdir(m_dir); }

private:
    DIR* m_dir;
};
