/*
 * Makes a uniquely named folder with mkdtemp and removes it and its contents in the destructor.
 * WriteFile and ReadFile are the tests' whole-file helpers.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so the string's buffer must be writable; on failure the
    // constructor throws.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Every filesystem call takes this error code, so the destructor never throws.
    std::error_code ec;
    // Restore write permission first so read-only test folders go too.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Symlinked folders are skipped so permissions outside the temporary folder are not
        // changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

void WriteFile(const fs::path& path, const std::string& contents)
{
    // A bare file name has no parent path, so no folder is created for it.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    // If the file could not be opened, nothing is read and the result is empty.
    buffer << in.rdbuf();
    return buffer.str();
}
