#pragma once
// A private home for tests that touch the registry, special folders or the
// log: HOME and the XDG folders point into a temporary folder for the life of
// the object, and every cache that remembers them is dropped.

#include "support/TempDir.h"

#include <map>
#include <string>

class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    std::string Home() const { return m_dir.str() + "/home"; }
    std::string Documents() const { return Home() + "/Documents"; }
    std::string RegistryFile() const { return Home() + "/.config/quorvalen/registry.reg"; }
    std::string Temp() const { return m_dir.str() + "/tmp"; }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};
