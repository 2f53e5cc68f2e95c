#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope.

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Path of `relative` inside the folder.
    std::filesystem::path operator/(const std::string& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};

// Writes `contents` to `path`, creating parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& contents);
// The whole file, or an empty text when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
