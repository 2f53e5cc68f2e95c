/*
 * Saves and clears each environment variable that decides where the program finds its home,
 * config, data, cache, state, temporary and volume-table folders, then points HOME and TMPDIR into
 * the temporary folder. The destructor restores every saved variable. Both ends drop the registry
 * and special-folder caches, so no path worked out under the other home is reused.
 */
#include "AppTestEnvironment.h"

#include "app/SpecialFolders.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>

namespace {

const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "TMPDIR", "QUORVALEN_VOLUMES"};

} // namespace

ScopedHome::ScopedHome()
{
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // The flag records whether the variable was set at all, so the destructor can unset it
        // rather than set it to an empty string.
        m_saved[name] = {value != nullptr, value ? value : ""};
        ::unsetenv(name);
    }
    // Documents lies under Home, so this also creates the folder that HOME is about to name.
    std::filesystem::create_directories(Documents());
    std::filesystem::create_directories(Temp());
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("TMPDIR", Temp().c_str(), 1);
    Registry::ForgetCache();
    ForgetSpecialFolderPaths();
    TakeRegistryNotices();
}

ScopedHome::~ScopedHome()
{
    for (const auto& [name, saved] : m_saved) {
        if (saved.first)
            ::setenv(name.c_str(), saved.second.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    Registry::ForgetCache();
    ForgetSpecialFolderPaths();
}
