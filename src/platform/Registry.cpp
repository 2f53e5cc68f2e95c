/*
 * Keeps settings in REGEDIT4-format text files and reads and writes them as registry keys and
 * values. RegistryDocument holds one file's keys in memory, compares key paths and value names
 * without regard to ASCII case, and converts them to and from text. Each root has a cached
 * RootState that Refresh reloads whenever stat reports a different file. Only the current-user
 * root accepts writes: they change the cache at once and are queued until Flush re-reads the file
 * under a FileLock, replays them and replaces the file atomically. A RegistryBatch defers flushing
 * until the outermost batch ends, and problems are kept as notices for TakeRegistryNotices.
 */
#include "platform/Registry.h"

#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "platform/FileWrite.h"
#include "platform/SpecialFolderPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded, so all other bytes, including those of UTF-8 letters, must
    // match exactly.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Only the first prefix.size() bytes are compared, so "hkey_users\x" starts with "HKEY_".
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Key paths are stored without leading or trailing backslashes.
std::string_view NormalizeKeyPath(std::string_view path)
{
    // "\Software\App\" becomes "Software\App", and a path made only of backslashes becomes empty.
    // Backslashes inside the path are kept.
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return path;
}

std::string EscapeQuoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Tabs and other characters not listed pass through unchanged; ReadQuoted accepts them raw, so
    // the text reads back as written.
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at text[pos] == '"'. Leaves pos after the
// closing quote. False when the quote is never closed.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    out.clear();
    // The opening quote is skipped without being checked; callers call this only at a '"'.
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size())
            return false;
        char e = text[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        default: out += e;
        }
    }
    return false;
}

bool ParseHexDword(std::string_view text, uint32_t& value)
{
    // At most eight hex digits are accepted, so the value cannot overflow 32 bits. "0000001f"
    // gives 31, while "" and "100000000" are refused.
    if (text.empty() || text.size() > 8)
        return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

std::string_view TrimRight(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

std::string_view TrimLeft(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

std::vector<std::string>& Notices()
{
    // One list serves the whole process; every part of this file adds to it and
    // TakeRegistryNotices empties it.
    static std::vector<std::string> notices;
    return notices;
}

void AddNotice(std::string text)
{
    Notices().push_back(std::move(text));
}

} // namespace

const char* RegistryRootName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users: return "HKEY_USERS";
    case RegistryRoot::PerformanceData: return "HKEY_PERFORMANCE_DATA";
    case RegistryRoot::PerformanceText: return "HKEY_PERFORMANCE_TEXT";
    case RegistryRoot::PerformanceNlsText: return "HKEY_PERFORMANCE_NLSTEXT";
    }
    // This is reached only for a value outside the named roots.
    return "";
}

// ---------------------------------------------------------------------------
// RegistryDocument

RegistryKey* RegistryDocument::FindKey(std::string_view path)
{
    // A linear search. Paths are unique without regard to case, because CreateKey adds a path only
    // when FindKey does not find it.
    path = NormalizeKeyPath(path);
    for (RegistryKey& key : m_keys)
        if (EqualsNoCase(key.path, path))
            return &key;
    return nullptr;
}

const RegistryKey* RegistryDocument::FindKey(std::string_view path) const
{
    // The search changes nothing, so the non-const version is reused.
    return const_cast<RegistryDocument*>(this)->FindKey(path);
}

bool RegistryDocument::HasKey(std::string_view path) const
{
    return FindKey(path) != nullptr;
}

const RegistryValue* RegistryDocument::FindValue(std::string_view path, std::string_view name) const
{
    const RegistryKey* key = FindKey(path);
    if (!key)
        return nullptr;
    // An empty name means the key's default value, which is stored under the name "@".
    if (name.empty())
        name = "@";
    for (const RegistryValue& value : key->values)
        if (EqualsNoCase(value.name, name))
            return &value;
    return nullptr;
}

RegistryKey& RegistryDocument::CreateKey(std::string_view path)
{
    // An existing key whose path differs only in letter case is returned as it is, keeping its
    // original spelling.
    if (RegistryKey* key = FindKey(path))
        return *key;
    m_keys.push_back(RegistryKey{std::string(NormalizeKeyPath(path)), {}});
    return m_keys.back();
}

namespace {

RegistryValue& ValueSlot(RegistryKey& key, std::string_view name)
{
    // Returns the existing value, or appends a new string value with empty text; callers set the
    // type and content right after.
    if (name.empty())
        name = "@";
    for (RegistryValue& value : key.values)
        if (EqualsNoCase(value.name, name))
            return value;
    key.values.push_back(RegistryValue{std::string(name), RegistryValue::Type::String, {}, 0});
    return key.values.back();
}

} // namespace

void RegistryDocument::SetString(std::string_view path, std::string_view name, std::string_view text)
{
    RegistryValue& value = ValueSlot(CreateKey(path), name);
    value.type = RegistryValue::Type::String;
    value.text = std::string(text);
    value.dword = 0;
}

void RegistryDocument::SetDword(std::string_view path, std::string_view name, uint32_t dword)
{
    RegistryValue& value = ValueSlot(CreateKey(path), name);
    value.type = RegistryValue::Type::Dword;
    value.text.clear();
    value.dword = dword;
}

bool RegistryDocument::DeleteValue(std::string_view path, std::string_view name)
{
    RegistryKey* key = FindKey(path);
    if (!key)
        return false;
    if (name.empty())
        name = "@";
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (EqualsNoCase(it->name, name)) {
            key->values.erase(it);
            return true;
        }
    }
    return false;
}

bool RegistryDocument::DeleteKey(std::string_view path)
{
    path = NormalizeKeyPath(path);
    // An empty path names no key, so nothing is removed.
    if (path.empty())
        return false;
    // Adding the separator limits the removal to true subkeys: deleting "Soft" leaves "Software"
    // alone but removes "Soft\Old".
    std::string below = std::string(path) + "\\";
    std::size_t before = m_keys.size();
    std::erase_if(m_keys, [&](const RegistryKey& key) {
        return EqualsNoCase(key.path, path) || StartsWithNoCase(key.path, below);
    });
    return m_keys.size() != before;
}

bool RegistryDocument::Parse(std::string_view text, std::string* error)
{
    // Any previous content is discarded, and on failure the document is left empty rather than
    // half read.
    m_keys.clear();
    auto fail = [&](int line, const char* what) {
        m_keys.clear();
        if (error)
            *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    bool sawHeader = false;
    RegistryKey* current = nullptr;
    bool skippingDeletedKey = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        // Trailing '\r', spaces and tabs are trimmed, so files with CRLF line ends parse the same
        // way.
        std::string_view line = TrimRight(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        std::string_view body = TrimLeft(line);
        if (body.empty() || body.front() == ';' || body.front() == '#')
            continue;
        if (!sawHeader) {
            // Blank and comment lines may come before the header, but the first other line must be
            // exactly REGEDIT4.
            if (body != "REGEDIT4")
                return fail(lineNumber, "the first line is not REGEDIT4");
            sawHeader = true;
            continue;
        }
        if (body.front() == '[') {
            // The last ']' ends the name, so a key name may itself contain ']'.
            std::size_t close = body.rfind(']');
            if (close == std::string_view::npos)
                return fail(lineNumber, "unterminated key name");
            std::string_view name = NormalizeKeyPath(body.substr(1, close - 1));
            // Exports name the root ("HKEY_CURRENT_USER\Software\…"); the
            // file already is the root.
            if (StartsWithNoCase(name, "HKEY_")) {
                // Only the first component is dropped, so "HKEY_CURRENT_USER\Software\App" becomes
                // "Software\App". A bare "HKEY_CURRENT_USER" has no backslash, stays as it is and
                // becomes a key of that name.
                std::size_t slash = name.find('\\');
                if (slash != std::string_view::npos)
                    name = NormalizeKeyPath(name.substr(slash + 1));
            }
            if (!name.empty() && name.front() == '-') {
                // A deletion request from an exported patch: nothing to keep.
                skippingDeletedKey = true;
                current = nullptr;
                continue;
            }
            skippingDeletedKey = false;
            if (name.empty())
                return fail(lineNumber, "empty key name");
            // Values after this header go to this key until the next header. A key listed twice
            // gets the values of both sections.
            current = &CreateKey(name);
            continue;
        }
        // Values under a "[-...]" header are dropped together with it.
        if (skippingDeletedKey)
            continue;
        if (body.front() != '"' && body.front() != '@')
            return fail(lineNumber, "expected a key in brackets or a value");
        // A value that comes before the first key header is an error.
        if (!current)
            return fail(lineNumber, "value outside of any key");

        std::size_t at = 0;
        std::string valueName;
        if (body.front() == '@') {
            valueName = "@";
            at = 1;
        } else if (!ReadQuoted(body, at, valueName)) {
            return fail(lineNumber, "unterminated value name");
        }
        std::string_view rest = TrimLeft(body.substr(at));
        if (rest.empty() || rest.front() != '=')
            return fail(lineNumber, "expected = after the value name");
        rest = TrimLeft(rest.substr(1));

        // This removes the value if an earlier line set it; a later line can set it again.
        if (rest == "-") {
            // Deletion request: the value does not exist.
            DeleteValue(current->path, valueName);
            continue;
        }
        if (!rest.empty() && rest.front() == '"') {
            std::size_t q = 0;
            std::string valueText;
            if (!ReadQuoted(rest, q, valueText))
                return fail(lineNumber, "unterminated string");
            // Only whitespace may follow the closing quote, so a line such as "a"="b" x is
            // refused.
            if (!TrimLeft(rest.substr(q)).empty())
                return fail(lineNumber, "text after the closing quote");
            SetString(current->path, valueName, valueText);
            continue;
        }
        // The "dword:" prefix is matched in any letter case and must be followed by one to eight
        // hex digits and nothing else.
        if (StartsWithNoCase(rest, "dword:")) {
            uint32_t dword = 0;
            if (!ParseHexDword(rest.substr(6), dword))
                return fail(lineNumber, "bad dword value");
            SetDword(current->path, valueName, dword);
            continue;
        }
        if (StartsWithNoCase(rest, "hex")) {
            // Binary and other typed values: kept as written, including the
            // continuation lines that end in a backslash.
            std::string raw(rest);
            // Each line that ends in a backslash pulls in the next one, joined with "\n" and
            // trimmed on the right. lineNumber advances with each pulled line, so later errors
            // still name the right line.
            while (!raw.empty() && raw.back() == '\\' && pos < text.size()) {
                std::size_t next = text.find('\n', pos);
                if (next == std::string_view::npos)
                    next = text.size();
                raw += '\n';
                raw += TrimRight(text.substr(pos, next - pos));
                pos = next + 1;
                ++lineNumber;
            }
            // A continuation at the end of the text continues into nothing.
            while (pos >= text.size() && !raw.empty() &&
                   (raw.back() == '\\' || raw.back() == '\n' || raw.back() == ' ' ||
                    raw.back() == '\t' || raw.back() == '\r'))
                raw.pop_back();
            // The raw text is stored directly in the value's slot, and Serialize writes it back
            // unchanged.
            RegistryValue& value = ValueSlot(*current, valueName);
            value.type = RegistryValue::Type::Raw;
            value.text = raw;
            value.dword = 0;
            continue;
        }
        return fail(lineNumber, "unknown value type");
    }
    if (!sawHeader && !text.empty()) {
        // Only blank lines and comments: treat as an empty document.
        return true;
    }
    return true;
}

std::string RegistryDocument::Serialize() const
{
    // Keys and values come out in the order they were first created, and each key is followed by a
    // blank line.
    std::string out = "REGEDIT4\n\n";
    for (const RegistryKey& key : m_keys) {
        out += '[';
        // A key whose own name starts like a root gets the root written in
        // front, so reading it back strips that and nothing else.
        if (StartsWithNoCase(key.path, "HKEY_"))
            out += "HKEY_CURRENT_USER\\";
        out += key.path;
        out += "]\n";
        for (const RegistryValue& value : key.values) {
            // The default value is written as a bare @, which is how Parse reads it back.
            out += value.name == "@" ? std::string("@") : EscapeQuoted(value.name);
            out += '=';
            switch (value.type) {
            case RegistryValue::Type::String: out += EscapeQuoted(value.text); break;
            case RegistryValue::Type::Dword: {
                char hex[16];
                // For example, 31 is written as "dword:0000001f"; the 16-byte buffer holds those
                // 14 characters and the terminator.
                std::snprintf(hex, sizeof hex, "dword:%08x", value.dword);
                out += hex;
                break;
            }
            case RegistryValue::Type::Raw: out += value.text; break;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------
// Files

namespace {

// Set only through SetMachineRegistryFileForTesting. While it is empty, the local-machine file is
// the fixed system path.
std::string g_machineFileOverride;

} // namespace

void SetMachineRegistryFileForTesting(const std::string& path)
{
    g_machineFileOverride = path;
    // The cache is dropped so that the next read loads the new file.
    Registry::ForgetCache();
}

std::string RegistryFilePath(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::CurrentUser: {
        std::string config = XdgConfigHome();
        // Without a config folder there is no user file, and the empty path makes the root read as
        // empty and refuse writes.
        if (config.empty())
            return {};
        return config + "/quorvalen/registry.reg";
    }
    case RegistryRoot::LocalMachine:
        return g_machineFileOverride.empty() ? std::string("/etc/quorvalen/registry.reg")
                                             : g_machineFileOverride;
    // The other roots have no file, so they always read as empty.
    default: return {};
    }
}

namespace {

// The settings file as last seen: which file, its size and modification
// time (its status change time is not compared).
struct SeenFile {
    bool exists = false;
    FileIdentity identity;
    bool operator==(const SeenFile&) const = default;
};

SeenFile IdentityOf(const std::string& path)
{
    struct stat st{};
    SeenFile seen;
    if (::stat(path.c_str(), &st) != 0)
        return seen;
    seen.exists = true;
    seen.identity = FileIdentityOf(st);
    // Zeroing the status change time leaves it out of every comparison, so the cache is kept when
    // only that time differs.
    seen.identity.changedNs = 0;
    return seen;
}

bool ReadWholeFile(const std::string& path, std::string& out, int& error)
{
    // O_CLOEXEC keeps the descriptor from passing into programs this process executes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported as an error.
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

std::string TimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // Local time as year, month and day, a hyphen, then hour, minute and second; this forms part
    // of set-aside file names.
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

struct PendingWrite {
    // One queued change, replayed on the freshly read document when it is flushed. Fields its kind
    // does not use stay empty.
    enum class Kind { CreateKey, String, Dword, DeleteValue, DeleteKey } kind;
    std::string subkey;
    std::string name;
    std::string text;
    uint32_t dword = 0;
};

struct RootState {
    std::string path;
    bool loaded = false;
    bool unreadable = false; // the file exists but cannot be read: never overwrite it
    // The stat result the document was loaded from; a different result makes Refresh load the file
    // again.
    SeenFile identity;
    RegistryDocument document;
    // Changes already applied to `document` but not yet saved. While any are queued, Refresh does
    // not reload.
    std::vector<PendingWrite> pending;
};

constexpr int kRootCount = 7;
RootState g_roots[kRootCount];
// The number of live RegistryBatch objects. Writes are flushed at once only while it is 0.
int g_batchDepth = 0;

RootState* StateFor(RegistryRoot root)
{
    // The enum's value is the index, and a value outside the table gets no state.
    int index = static_cast<int>(root);
    if (index < 0 || index >= kRootCount)
        return nullptr;
    return &g_roots[index];
}

void SetAside(const std::string& path, const std::string& why)
{
    std::string aside = path + ".damaged-" + TimeStamp();
    // Two damaged files set aside in the same second would get the same name, so the process id is
    // appended.
    if (IdentityOf(aside).exists)
        aside += "-" + std::to_string(::getpid());
    // After the rename the next refresh finds no file, so defaults are used, and the damaged text
    // stays available under the new name.
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        AddNotice("Registry: the file " + path + " is damaged (" + why + "); it was set aside as " +
                  aside + " and the program uses default values");
        return;
    }
    AddNotice("Registry: the file " + path + " is damaged (" + why +
              ") and could not be set aside: " + std::strerror(errno));
}

// Brings the cached document of `root` up to date with its file. A batch
// with pending writes keeps its document until it commits.
RootState* Refresh(RegistryRoot root)
{
    RootState* state = StateFor(root);
    if (!state)
        return nullptr;
    std::string path = RegistryFilePath(root);
    // A changed path, such as another config folder or a test override, starts the root over with
    // no cache and no queue.
    if (state->path != path) {
        *state = RootState{};
        state->path = path;
    }
    // A root with no file is treated as loaded and empty.
    if (path.empty()) {
        state->loaded = true;
        return state;
    }
    // Reloading now would wipe out writes that are applied to the document but not yet saved.
    if (!state->pending.empty())
        return state;
    SeenFile identity = IdentityOf(path);
    // An unchanged stat result means the cached state is still current, including a cached missing
    // or unreadable file.
    if (state->loaded && identity == state->identity)
        return state;
    state->document.Clear();
    state->unreadable = false;
    state->identity = identity;
    state->loaded = true;
    // A missing file is an empty document, not an error.
    if (!identity.exists)
        return state;
    std::string text;
    int error = 0;
    if (!ReadWholeFile(path, text, error)) {
        state->unreadable = true;
        AddNotice("Registry: cannot read " + path + ": " + std::strerror(error));
        return state;
    }
    std::string why;
    if (state->document.Parse(text, &why))
        return state;
    // Only the user's file is renamed. Files of the other roots are left in place and read as
    // empty.
    if (root == RegistryRoot::CurrentUser)
        SetAside(path, why);
    else
        AddNotice("Registry: the file " + path + " is damaged (" + why + ") and is ignored");
    // The identity is taken again after the damage is handled, so later refreshes see the file as
    // unchanged and do not report it again until it changes.
    state->identity = IdentityOf(path);
    return state;
}

void Apply(RegistryDocument& document, const PendingWrite& write)
{
    switch (write.kind) {
    case PendingWrite::Kind::CreateKey: document.CreateKey(write.subkey); break;
    case PendingWrite::Kind::String: document.SetString(write.subkey, write.name, write.text); break;
    case PendingWrite::Kind::Dword: document.SetDword(write.subkey, write.name, write.dword); break;
    case PendingWrite::Kind::DeleteValue: document.DeleteValue(write.subkey, write.name); break;
    case PendingWrite::Kind::DeleteKey: document.DeleteKey(write.subkey); break;
    }
}

// Saves the pending writes of `state`: under the lock, re-read the file,
// apply them and write the result.
bool Flush(RegistryRoot root, RootState& state)
{
    if (state.pending.empty())
        return true;
    // The queue is emptied before Refresh, because Refresh keeps the cached document while writes
    // are queued; emptying it lets Refresh reload the file.
    std::vector<PendingWrite> pending = std::move(state.pending);
    state.pending.clear();
    // The lock is held for the rest of the function, across both re-reading and writing, so a
    // change saved under the same lock in between is kept and not overwritten.
    FileLock lock(state.path);
    // This forces the reload even when the stat result looks unchanged.
    state.loaded = false;
    Refresh(root);
    if (state.unreadable) {
        AddNotice("Registry: not saving " + state.path + " because it cannot be read");
        // The queued writes are dropped and the file is left untouched.
        return false;
    }
    for (const PendingWrite& write : pending)
        Apply(state.document, write);
    std::string error;
    if (!WriteFileAtomically(state.path, state.document.Serialize(), error)) {
        AddNotice("Registry: cannot save " + state.path + ": " + error);
        // The document now holds changes that are not on disk, so the next refresh reloads the
        // file.
        state.loaded = false;
        return false;
    }
    // Taking the identity after writing keeps the next refresh from reloading the file just
    // written.
    state.identity = IdentityOf(state.path);
    return true;
}

bool Write(RegistryRoot root, PendingWrite write)
{
    // Only the current user's file is ever written; every other root refuses writes.
    if (root != RegistryRoot::CurrentUser)
        return false;
    RootState* state = Refresh(root);
    if (!state || state->path.empty() || state->unreadable)
        return false;
    // Applying the change at once makes it visible to reads before it is saved, which lets a batch
    // read its own writes.
    Apply(state->document, write);
    state->pending.push_back(std::move(write));
    if (g_batchDepth > 0)
        return true;
    // Outside a batch, the one queued change is saved right away, and the result tells whether it
    // reached the file.
    return Flush(root, *state);
}

} // namespace

namespace Registry {

bool KeyExists(RegistryRoot root, std::string_view subkey)
{
    RootState* state = Refresh(root);
    // A missing file, an unreadable file and a root without a file all answer false.
    return state && state->document.HasKey(subkey);
}

std::optional<std::string> ReadString(RegistryRoot root, std::string_view subkey,
                                      std::string_view name)
{
    RootState* state = Refresh(root);
    if (!state)
        return std::nullopt;
    const RegistryValue* value = state->document.FindValue(subkey, name);
    // A value of another type reads as missing; for example, ReadString on a dword value gives
    // nullopt.
    if (!value || value->type != RegistryValue::Type::String)
        return std::nullopt;
    return value->text;
}

std::optional<uint32_t> ReadDword(RegistryRoot root, std::string_view subkey, std::string_view name)
{
    RootState* state = Refresh(root);
    if (!state)
        return std::nullopt;
    const RegistryValue* value = state->document.FindValue(subkey, name);
    if (!value || value->type != RegistryValue::Type::Dword)
        return std::nullopt;
    return value->dword;
}

std::vector<std::string> ValueNames(RegistryRoot root, std::string_view subkey)
{
    std::vector<std::string> names;
    RootState* state = Refresh(root);
    if (!state)
        return names;
    for (const RegistryKey& key : state->document.Keys()) {
        // The key is matched without regard to case. Names come back in stored order, with the
        // default value as "@".
        if (!EqualsNoCase(key.path, NormalizeKeyPath(subkey)))
            continue;
        for (const RegistryValue& value : key.values)
            names.push_back(value.name);
    }
    return names;
}

bool CreateKey(RegistryRoot root, std::string_view subkey)
{
    if (NormalizeKeyPath(subkey).empty())
        return root == RegistryRoot::CurrentUser;
    return Write(root, {PendingWrite::Kind::CreateKey, std::string(subkey), {}, {}, 0});
}

bool WriteString(RegistryRoot root, std::string_view subkey, std::string_view name,
                 std::string_view text)
{
    return Write(root, {PendingWrite::Kind::String, std::string(subkey), std::string(name),
                        std::string(text), 0});
}

bool WriteDword(RegistryRoot root, std::string_view subkey, std::string_view name, uint32_t value)
{
    return Write(root,
                 {PendingWrite::Kind::Dword, std::string(subkey), std::string(name), {}, value});
}

bool DeleteValue(RegistryRoot root, std::string_view subkey, std::string_view name)
{
    return Write(root,
                 {PendingWrite::Kind::DeleteValue, std::string(subkey), std::string(name), {}, 0});
}

bool DeleteKey(RegistryRoot root, std::string_view subkey)
{
    return Write(root, {PendingWrite::Kind::DeleteKey, std::string(subkey), {}, {}, 0});
}

void ForgetCache()
{
    // This also drops queued writes that were not saved.
    for (RootState& state : g_roots)
        state = RootState{};
}

} // namespace Registry

RegistryBatch::RegistryBatch()
{
    // Batches nest, and only their depth is counted.
    ++g_batchDepth;
}

RegistryBatch::~RegistryBatch()
{
    // Commit runs while the depth still counts this batch, so only the outermost destructor
    // flushes.
    Commit();
    --g_batchDepth;
}

bool RegistryBatch::Commit()
{
    // An inner batch leaves the saving to the outermost one.
    if (g_batchDepth > 1)
        return true;
    bool ok = true;
    // Every root is flushed even after a failure, and roots with nothing queued succeed at once.
    for (int i = 0; i < kRootCount; ++i)
        if (!Flush(static_cast<RegistryRoot>(i), g_roots[i]))
            ok = false;
    return ok;
}

std::vector<std::string> TakeRegistryNotices()
{
    std::vector<std::string> notices = std::move(Notices());
    // Clearing after the move leaves the list empty for the next notices.
    Notices().clear();
    return notices;
}
