/*
 * Wraps the platform registry calls with log lines built from full key and value paths. Each
 * helper checks or creates the key first and only then touches the value. Lines are logged through
 * LogMessage unless the root is HKEY_CLASSES_ROOT. The read helpers put the default into the
 * output before anything can fail, so callers may use that output whatever the result.
 */
#include "app/RegistryHelpers.h"

#include "app/Log.h"
#include "app/PathUtil.h"

namespace {

// Every helper asks this before logging; only ClassesRoot is kept out of the log.
bool Logged(RegistryRoot root)
{
    return root != RegistryRoot::ClassesRoot;
}

} // namespace

std::string RegistryKeyPath(RegistryRoot root, const std::string& subkey)
{
    return JoinPath(RegistryRootName(root), subkey, Slashes::Back);
}

std::string RegistryValuePath(RegistryRoot root, const std::string& subkey, const std::string& name)
{
    return JoinPath(RegistryKeyPath(root, subkey), name, Slashes::Back);
}

bool WriteRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                         const std::string& text)
{
    // CreateKey opens an existing key or makes it, so a missing key is not an error here; a
    // failure stops before any value is written.
    if (!Registry::CreateKey(root, subkey)) {
        if (Logged(root))
            LogMessage("WriteRegistryString: Failed to Open Registry Key %s",
                       RegistryKeyPath(root, subkey).c_str());
        return false;
    }
    // Built once because both the failure line and the success line use it.
    std::string valuePath = RegistryValuePath(root, subkey, name);
    if (!Registry::WriteString(root, subkey, name, text)) {
        if (Logged(root))
            LogMessage("WriteRegistryString: Failed to Write Registry Value %s, %s", valuePath.c_str(),
                       text.c_str());
        return false;
    }
    if (Logged(root))
        LogMessage("WriteRegistryString: %s, %s", valuePath.c_str(), text.c_str());
    return true;
}

bool ReadRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                        std::string& text, const std::string& defaultText)
{
    text = defaultText;
    // A missing key or value returns false without logging, leaving the default in `text`.
    if (!Registry::KeyExists(root, subkey))
        return false;
    std::optional<std::string> value = Registry::ReadString(root, subkey, name);
    if (!value)
        return false;
    text = *value;
    if (Logged(root))
        LogMessage("ReadRegistryString %s, %s", RegistryValuePath(root, subkey, name).c_str(),
                   text.c_str());
    return true;
}

bool ReadRegistryInt(RegistryRoot root, const std::string& subkey, const std::string& name,
                     int& value, int defaultValue)
{
    value = defaultValue;
    if (!Registry::KeyExists(root, subkey)) {
        if (Logged(root))
            LogMessage("ReadRegistryInt: Failed to Open Registry Key %s",
                       RegistryKeyPath(root, subkey).c_str());
        return false;
    }
    std::string valuePath = RegistryValuePath(root, subkey, name);
    std::optional<uint32_t> stored = Registry::ReadDword(root, subkey, name);
    if (stored)
        value = static_cast<int>(*stored);
    else if (Logged(root))
        LogMessage("ReadRegistryInt: Failed to Query Value %s", valuePath.c_str());
    // This line is written even when the value was missing, and then it shows the default that
    // `value` still holds.
    if (Logged(root))
        LogMessage("ReadRegistryInt %s, %d", valuePath.c_str(), value);
    return stored.has_value();
}
