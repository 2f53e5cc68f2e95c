#pragma once
// The contents of an archive in memory: one CZipFileInfo per entry, held in
// a CZipFileInfoArray that owns them, sorts them (eight methods, stable) and
// finds them by stored path. The job keeps one array for the archive it last
// read (FillZipFileInfoArray); the progress window keeps one for the entries
// met during one engine operation.

#include "platform/ShellType.h"
#include "zip/ZipContentsEvents.h"
#include "zip/ZipEvents.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A date and time with the three states of the framework's date type.
struct ZipDateTime {
    enum Status : int { kValid = 0, kInvalid = 1, kNull = 2 };
    Status status = kNull;
    int64_t time = 0; // seconds since the Unix epoch, when valid

    static ZipDateTime Valid(int64_t seconds) { return {kValid, seconds}; }
    bool operator==(const ZipDateTime& other) const
    {
        return status == other.status && (status != kValid || time == other.time);
    }
};

class CZipFileInfo {
public:
    CZipFileInfo() = default;
    // `storedPath` may use either slash; it is kept with backslashes.
    CZipFileInfo(const std::string& storedPath, const std::string& sourcePath, uint32_t attributes);
    // An entry as the engine reports it.
    explicit CZipFileInfo(const ZipEntryInfo& entry);
    CZipFileInfo(const CZipFileInfo& other);
    CZipFileInfo& operator=(const CZipFileInfo& other);

    // Setting a path or the attributes computes the derived fields again.
    void SetPaths(const std::string& storedPath, const std::string& sourcePath);
    void SetAttributes(uint32_t attributes);
    bool IsFolder() const { return (m_dwAttributes & kAttrDirectory) != 0; }
    // The stored path, or the source path when the stored path is empty.
    const std::string& EffectivePath() const { return m_strZipFilePath.empty() ? m_strSourcePath : m_strZipFilePath; }

    // Set through SetPaths / SetAttributes.
    std::string m_strZipFilePath; // stored path, "\" separated
    std::string m_strFolder;      // derived
    std::string m_strSourcePath;
    std::string m_strName;        // derived
    std::string m_strAttributes;  // derived, letters
    std::string m_strType;        // derived
    int m_nIcon = 0;              // derived
    uint32_t m_dwAttributes = 0;

    std::string m_strComment;
    std::string m_strStatus;
    uint64_t m_nSize = 0;
    uint64_t m_nCompressedSize = 0;
    uint32_t m_dwValue = 0;  // CRC-32 of the entry
    uint16_t m_wValue1 = 0;  // compression method
    uint16_t m_wValue2 = 0;  // 1 when encrypted
    ZipDateTime m_Modified;
    uint32_t m_bSelected = 0;
    int32_t m_nSkipReason = 0;

private:
    void Derive();
};

class CZipFileInfoArray {
public:
    // `listener` (optional, not owned, outlives the array) receives the
    // array's notes (ZipContentsEvents.h).
    explicit CZipFileInfoArray(IZipContentsListener* listener = nullptr) : m_listener(listener) {}
    virtual ~CZipFileInfoArray();
    CZipFileInfoArray(const CZipFileInfoArray&) = delete;
    CZipFileInfoArray& operator=(const CZipFileInfoArray&) = delete;

    // The overridable operations, in the order the design lists them.
    virtual int Compare(const CZipFileInfo* a, const CZipFileInfo* b) const;
    virtual int SetSortMethod(int method, int direction);
    virtual int GetSortMethod() const { return m_nSortMethod; }
    virtual void SortObjects();

    int GetSortDirection() const { return m_nSortDirection; }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    CZipFileInfo* GetAt(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    CZipFileInfo* operator[](int index) const { return GetAt(index); }
    // The array takes ownership of `info`.
    int Add(CZipFileInfo* info);
    void InsertAt(int index, CZipFileInfo* info);
    // Deletes every entry.
    void RemoveAll();
    void SetGrowBy(int growBy) { m_nGrowBy = growBy > 0 ? growBy : 1; }
    void FreeExtra() { m_items.shrink_to_fit(); }

    // The entry with this stored path (either slash) and folder-ness, or
    // nullptr. `hint` is where a linear search starts.
    CZipFileInfo* GetFromZipFilePath(const std::string& name, uint32_t attributes, int hint = 0) const;
    // Adds a folder entry for every folder above an entry that has none.
    void AddParentFolders();
    // Gives every entry the type name and icon the desktop knows for its
    // extension, asking `typeOf` (extension, folder) once per extension.
    // Entries carry the core's default names (DefaultShellType) until then.
    using ShellTypeQuery = std::function<ShellType(const std::string& extension, bool folder)>;
    void FillShellTypes(const ShellTypeQuery& typeOf);
    // Position at which `info` would be inserted: after every entry that
    // compares less than or equal to it.
    int SortedPosition(const CZipFileInfo* info) const;

    // The archive the array was last filled from, and its modification time
    // then (FillZipFileInfoArray's "not modified" shortcut).
    std::string m_strZipPath;
    ZipDateTime m_ZipFileTime;

    // True when every entry compares less than or equal to the next.
    bool InSortedOrder() const;

private:
    int DefaultCompare(const CZipFileInfo* a, const CZipFileInfo* b) const;
    // Under an order the array is in: the entry that compares equal to
    // `probe`, or nullptr.
    CZipFileInfo* BinarySearch(const CZipFileInfo& probe) const;
    void Notify(ZipContentsNote note, int count, const std::string& path = {}) const;

    IZipContentsListener* m_listener = nullptr;

    std::vector<CZipFileInfo*> m_items;
    int m_nSortMethod = 0;
    int m_nSortDirection = 1;
    int m_nGrowBy = 0;
};
