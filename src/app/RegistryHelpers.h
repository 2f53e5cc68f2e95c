#pragma once
// The three logged registry helpers, for keys other than the program's own
// settings (which Settings.h reads and writes quietly). Full paths in their
// log lines are "HKEY_CURRENT_USER\<subkey>\<value>"; nothing is logged for
// keys under HKEY_CLASSES_ROOT.

#include "platform/Registry.h"

#include <string>

// Writes `text` as a string value, creating the key if needed. Logs
// "WriteRegistryString: %s, %s" on success, "WriteRegistryString: Failed to
// Open Registry Key %s" or "WriteRegistryString: Failed to Write Registry
// Value %s, %s" on failure. Returns success.
bool WriteRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                         const std::string& text);

// Sets `text` to `defaultText`, then reads the string value. A missing key
// returns false without logging; otherwise logs "ReadRegistryString %s, %s".
// True only when the value was read.
bool ReadRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                        std::string& text, const std::string& defaultText);

// Sets `value` to `defaultValue`, then reads the DWORD value. Logs
// "ReadRegistryInt: Failed to Open Registry Key %s" for a missing key,
// "ReadRegistryInt: Failed to Query Value %s" for a missing value or one of
// another type, and after opening always "ReadRegistryInt %s, %d".
bool ReadRegistryInt(RegistryRoot root, const std::string& subkey, const std::string& name,
                     int& value, int defaultValue);

// "HKEY_CURRENT_USER\Software\Quorvalen" style key path, and the same with
// the value name added.
std::string RegistryKeyPath(RegistryRoot root, const std::string& subkey);
std::string RegistryValuePath(RegistryRoot root, const std::string& subkey, const std::string& name);
