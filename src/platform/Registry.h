#pragma once
// The registry: keys, subkeys and typed values (DWORD and string) under a few
// roots, kept as REGEDIT4 text files a person can read and edit.
//
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/quorvalen/registry.reg (default ~/.config)
//   HKEY_LOCAL_MACHINE  /etc/quorvalen/registry.reg, read-only
//   every other root    empty; writes fail
//
// Reads never fail loudly: a missing key, a missing value or a value of
// another type simply is not found, and callers take their default. Every
// write goes to disk before the call returns (temporary file, fsync, rename),
// unless a RegistryBatch is open, which saves all its writes at once when it
// ends. A file that cannot be parsed is set aside next to the original
// ("registry.reg.damaged-<time>") and never silently emptied; the event is
// queued as a notice (TakeRegistryNotices) for the activity log.
//
// The registry is a process-wide facility: one file per root and process,
// reached from anywhere, as the activity log is. Its cache and batch state
// belong to the process, not to a run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RegistryRoot : int {
    ClassesRoot = 0,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    PerformanceText,
    PerformanceNlsText,
};

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", …; empty for anything else.
const char* RegistryRootName(RegistryRoot root);

// One value as stored. Types other than string and DWORD (hex:…) are kept
// verbatim so that saving a file never loses what another tool wrote.
struct RegistryValue {
    enum class Type { String, Dword, Raw };
    std::string name; // "@" is the key's default value
    Type type = Type::String;
    std::string text; // String: the text; Raw: the text after "=" as written
    uint32_t dword = 0;
};

struct RegistryKey {
    std::string path; // "Software\Quorvalen", backslash separated
    std::vector<RegistryValue> values;
};

// An in-memory REGEDIT4 document. Key paths and value names compare without
// regard to ASCII case, as the registry does. Order of keys and values is kept.
class RegistryDocument {
public:
    // Parses `text`. On failure returns false, leaves the document empty and
    // describes the first fault ("line 7: unterminated string") in `error`.
    bool Parse(std::string_view text, std::string* error = nullptr);
    // The REGEDIT4 text: "REGEDIT4", a blank line, then each key as a
    // section followed by its values and a blank line.
    std::string Serialize() const;

    bool HasKey(std::string_view path) const;
    const RegistryValue* FindValue(std::string_view path, std::string_view name) const;
    // Creates the key (and none of its parents: sections are independent).
    RegistryKey& CreateKey(std::string_view path);
    void SetString(std::string_view path, std::string_view name, std::string_view text);
    void SetDword(std::string_view path, std::string_view name, uint32_t value);
    // True when the value existed.
    bool DeleteValue(std::string_view path, std::string_view name);
    // Deletes the key and every key below it. True when anything was deleted.
    bool DeleteKey(std::string_view path);

    const std::vector<RegistryKey>& Keys() const { return m_keys; }
    void Clear() { m_keys.clear(); }

private:
    RegistryKey* FindKey(std::string_view path);
    const RegistryKey* FindKey(std::string_view path) const;
    std::vector<RegistryKey> m_keys;
};

// The file that holds `root`, or empty for roots without one. Reads the
// environment on every call, so tests may point XDG_CONFIG_HOME elsewhere.
std::string RegistryFilePath(RegistryRoot root);
// Tests and the fuzzer may replace the machine file (empty: the default).
void SetMachineRegistryFileForTesting(const std::string& path);

// Live access to the stored values. Each call reads the file again when it
// changed on disk since the last read.
namespace Registry {

bool KeyExists(RegistryRoot root, std::string_view subkey);
std::optional<std::string> ReadString(RegistryRoot root, std::string_view subkey,
                                      std::string_view name);
std::optional<uint32_t> ReadDword(RegistryRoot root, std::string_view subkey,
                                  std::string_view name);
// The names of the values of a key, in stored order (empty when missing).
std::vector<std::string> ValueNames(RegistryRoot root, std::string_view subkey);

// Writes create the key when missing. False when the root is read-only or
// has no file, or when the file cannot be saved; errno-style detail goes to
// the notices.
bool CreateKey(RegistryRoot root, std::string_view subkey);
bool WriteString(RegistryRoot root, std::string_view subkey, std::string_view name,
                 std::string_view text);
bool WriteDword(RegistryRoot root, std::string_view subkey, std::string_view name,
                uint32_t value);
bool DeleteValue(RegistryRoot root, std::string_view subkey, std::string_view name);
bool DeleteKey(RegistryRoot root, std::string_view subkey);

// Drops every cached document (tests that change the environment).
void ForgetCache();

} // namespace Registry

// Groups writes: while at least one batch is alive, writes change the cached
// document only; the outermost batch saves each changed file once when it
// ends. Use it when many values are written together (saving the settings).
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // Saves now; false when a changed file could not be saved.
    bool Commit();
};

// Messages about damaged or unwritable registry files since the last call,
// oldest first ("Registry: …"). Start-up writes them to the activity log.
std::vector<std::string> TakeRegistryNotices();
