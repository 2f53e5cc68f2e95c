#include "zip/ZipFileInfo.h"

#include "platform/FileAttributes.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <strings.h>

namespace {

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The extension of a name (without the dot), empty for folders and names
// without one.
std::string ExtensionOf(const std::string& name, bool folder)
{
    const std::size_t dot = name.rfind('.');
    if (folder || dot == std::string::npos || dot + 1 >= name.size())
        return {};
    return name.substr(dot + 1);
}

// Without regard to case for the order; names that differ only in case are
// still different entries on this platform, so case breaks the tie.
int CompareNoCase(const std::string& a, const std::string& b)
{
    int result = ::strcasecmp(a.c_str(), b.c_str());
    if (result == 0)
        result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool SameEntry(const CZipFileInfo* a, const CZipFileInfo* b)
{
    return a->IsFolder() == b->IsFolder() && a->EffectivePath() == b->EffectivePath();
}

template <typename T>
int CompareValues(const T& a, const T& b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string ToBackslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ParentFolder(const std::string& path)
{
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

// ---- CZipFileInfo -----------------------------------------------------------

CZipFileInfo::CZipFileInfo(const std::string& storedPath, const std::string& sourcePath, uint32_t attributes)
{
    m_dwAttributes = attributes;
    SetPaths(storedPath, sourcePath);
}

CZipFileInfo::CZipFileInfo(const ZipEntryInfo& entry)
{
    m_strComment = entry.comment;
    m_nSize = entry.size;
    m_nCompressedSize = entry.compressedSize;
    m_dwValue = entry.crc32;
    m_wValue1 = entry.method;
    m_wValue2 = entry.encrypted ? 1 : 0;
    m_Modified = entry.modifiedValid ? ZipDateTime::Valid(entry.modifiedTime) : ZipDateTime{};
    m_dwAttributes = entry.attributes;
    SetPaths(entry.storedName, entry.sourcePath);
}

CZipFileInfo::CZipFileInfo(const CZipFileInfo& other)
{
    *this = other;
}

CZipFileInfo& CZipFileInfo::operator=(const CZipFileInfo& other)
{
    if (this == &other)
        return *this;
    m_strComment = other.m_strComment;
    m_strStatus = other.m_strStatus;
    m_nSize = other.m_nSize;
    m_nCompressedSize = other.m_nCompressedSize;
    m_dwValue = other.m_dwValue;
    m_wValue1 = other.m_wValue1;
    m_wValue2 = other.m_wValue2;
    m_Modified = other.m_Modified;
    m_bSelected = other.m_bSelected;
    m_nSkipReason = other.m_nSkipReason;
    m_dwAttributes = other.m_dwAttributes;
    SetPaths(other.m_strZipFilePath, other.m_strSourcePath);
    return *this;
}

void CZipFileInfo::SetPaths(const std::string& storedPath, const std::string& sourcePath)
{
    m_strZipFilePath = ToBackslashes(storedPath);
    // A folder's stored name ends with a separator; the path is kept without
    // it, so a folder and the entries below it name it the same way.
    while (m_strZipFilePath.size() > 1 && m_strZipFilePath.back() == '\\')
        m_strZipFilePath.pop_back();
    m_strSourcePath = sourcePath;
    Derive();
}

void CZipFileInfo::SetAttributes(uint32_t attributes)
{
    m_dwAttributes = attributes;
    Derive();
}

void CZipFileInfo::Derive()
{
    m_strFolder = ParentFolder(m_strZipFilePath);
    if (!m_strZipFilePath.empty()) {
        std::size_t slash = m_strZipFilePath.rfind('\\');
        m_strName = slash == std::string::npos ? m_strZipFilePath : m_strZipFilePath.substr(slash + 1);
    } else {
        std::size_t slash = m_strSourcePath.find_last_of("/\\");
        m_strName = slash == std::string::npos ? m_strSourcePath : m_strSourcePath.substr(slash + 1);
    }
    m_strAttributes = AttributeTextShort(m_dwAttributes);
    const ShellType type = DefaultShellType(ExtensionOf(m_strName, IsFolder()), IsFolder());
    m_strType = type.typeName;
    m_nIcon = type.icon;
}

// ---- CZipFileInfoArray ------------------------------------------------------

void CZipFileInfoArray::Notify(ZipContentsNote note, int count, const std::string& path) const
{
    if (m_listener == nullptr)
        return;
    ZipContentsEvent event;
    event.note = note;
    event.count = count;
    event.path = path;
    m_listener->OnContentsEvent(event);
}

void CZipFileInfoArray::FillShellTypes(const ShellTypeQuery& typeOf)
{
    std::map<std::string, ShellType> known; // by lower-case extension, "/" for folders
    for (CZipFileInfo* info : m_items) {
        const bool folder = info->IsFolder();
        const std::string extension = ExtensionOf(info->m_strName, folder);
        const std::string key = folder ? "/" : LowerAscii(extension);
        auto found = known.find(key);
        if (found == known.end())
            found = known.emplace(key, typeOf(extension, folder)).first;
        info->m_strType = found->second.typeName;
        info->m_nIcon = found->second.icon;
    }
}

CZipFileInfoArray::~CZipFileInfoArray()
{
    RemoveAll();
}

int CZipFileInfoArray::Add(CZipFileInfo* info)
{
    if (m_nGrowBy > 0 && m_items.size() == m_items.capacity())
        m_items.reserve(m_items.size() + static_cast<std::size_t>(m_nGrowBy));
    m_items.push_back(info);
    return static_cast<int>(m_items.size()) - 1;
}

void CZipFileInfoArray::InsertAt(int index, CZipFileInfo* info)
{
    if (m_nGrowBy > 0 && m_items.size() == m_items.capacity())
        m_items.reserve(m_items.size() + static_cast<std::size_t>(m_nGrowBy));
    m_items.insert(m_items.begin() + index, info);
}

void CZipFileInfoArray::RemoveAll()
{
    for (CZipFileInfo* info : m_items)
        delete info;
    m_items.clear();
}

int CZipFileInfoArray::DefaultCompare(const CZipFileInfo* a, const CZipFileInfo* b) const
{
    int result = CompareNoCase(a->m_strName, b->m_strName);
    if (result != 0)
        return result;
    return CompareNoCase(a->EffectivePath(), b->EffectivePath());
}

int CZipFileInfoArray::Compare(const CZipFileInfo* a, const CZipFileInfo* b) const
{
    int result = 0;
    switch (m_nSortMethod) {
    case 0:
        return 0;
    case 2:
        result = CompareValues(a->m_nSize, b->m_nSize);
        break;
    case 3:
        result = CompareNoCase(a->m_strType, b->m_strType);
        break;
    case 4: {
        // Dates without a valid value sort before every valid one.
        int64_t x = a->m_Modified.status == ZipDateTime::kValid ? a->m_Modified.time : INT64_MIN;
        int64_t y = b->m_Modified.status == ZipDateTime::kValid ? b->m_Modified.time : INT64_MIN;
        result = CompareValues(x, y);
        break;
    }
    case 5:
        result = CompareNoCase(a->m_strAttributes, b->m_strAttributes);
        break;
    case 6:
        result = CompareNoCase(a->EffectivePath(), b->EffectivePath());
        break;
    case 7:
        result = CompareNoCase(a->m_strFolder, b->m_strFolder);
        if (result == 0)
            result = CompareValues<int>(static_cast<int>(a->m_dwAttributes & kAttrDirectory),
                                        static_cast<int>(b->m_dwAttributes & kAttrDirectory));
        break;
    default:
        break;
    }
    if (result == 0)
        result = DefaultCompare(a, b);
    return result * m_nSortDirection;
}

int CZipFileInfoArray::SetSortMethod(int method, int direction)
{
    int previous = m_nSortMethod;
    if (method == m_nSortMethod && direction == m_nSortDirection)
        return previous;
    if (m_listener != nullptr) {
        ZipContentsEvent event;
        event.note = ZipContentsNote::SortMethodChanged;
        event.count = GetSize();
        event.method = method;
        event.direction = direction;
        m_listener->OnContentsEvent(event);
    }
    m_nSortMethod = method;
    m_nSortDirection = direction;
    SortObjects();
    return previous;
}

int CZipFileInfoArray::SortedPosition(const CZipFileInfo* info) const
{
    // Binary search for the first entry that compares greater (stable).
    int low = 0;
    int high = GetSize();
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (Compare(m_items[static_cast<std::size_t>(middle)], info) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CZipFileInfoArray::SortObjects()
{
    auto start = std::chrono::steady_clock::now();
    const int count = GetSize();
    Notify(ZipContentsNote::SortStarted, count);
    // A stable merge sort: the order an insertion sort that places each entry
    // after the equal ones before it gives, in n log n rather than n² moves
    // (an archive of 200,000 entries sorts in a fraction of a second).
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const CZipFileInfo* a, const CZipFileInfo* b) { return Compare(a, b) < 0; });
    if (m_listener == nullptr)
        return;
    if (m_listener->WantsDetail()) {
        for (const CZipFileInfo* item : m_items)
            Notify(ZipContentsNote::SortedEntry, count, item->m_strZipFilePath);
    }
    ZipContentsEvent ended;
    ended.note = ZipContentsNote::SortEnded;
    ended.count = count;
    ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_listener->OnContentsEvent(ended);
}

CZipFileInfo* CZipFileInfoArray::BinarySearch(const CZipFileInfo& probe) const
{
    // First entry not less than the probe; test where the search ended.
    const int count = GetSize();
    int low = 0;
    int high = count - 1;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (Compare(m_items[static_cast<std::size_t>(middle)], &probe) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    for (int position : {low, high}) {
        if (position >= 0 && position < count && Compare(m_items[static_cast<std::size_t>(position)], &probe) == 0)
            return m_items[static_cast<std::size_t>(position)];
    }
    return nullptr;
}

bool CZipFileInfoArray::InSortedOrder() const
{
    for (std::size_t i = 1; i < m_items.size(); ++i) {
        if (Compare(m_items[i - 1], m_items[i]) > 0)
            return false;
    }
    return true;
}

CZipFileInfo* CZipFileInfoArray::GetFromZipFilePath(const std::string& name, uint32_t attributes, int hint) const
{
    const int count = GetSize();
    if (count == 0)
        return nullptr;
    CZipFileInfo probe(name, std::string(), attributes);
    if (m_nSortMethod == 7) {
        if (CZipFileInfo* found = BinarySearch(probe))
            return found;
    }
    int start = hint >= 0 && hint < count ? hint : 0;
    for (int step = 0; step < count; ++step) {
        CZipFileInfo* item = m_items[static_cast<std::size_t>((start + step) % count)];
        // The same entry, whatever the sort method: under "none" or "size"
        // every entry (or every empty one) would compare equal to the probe.
        if (!SameEntry(item, &probe))
            continue;
        if (m_nSortMethod == 7)
            Notify(ZipContentsNote::BinarySearchMissed, count, probe.m_strZipFilePath);
        return item;
    }
    return nullptr;
}

void CZipFileInfoArray::AddParentFolders()
{
    Notify(ZipContentsNote::ParentFoldersStarted, GetSize());
    // In folder order the binary search alone is conclusive: a folder it does
    // not find is missing, with no walk over every entry to make sure (which
    // made an archive of 200,000 entries take seconds per hundred folders).
    // Inserting at the sorted position keeps that order.
    const bool sorted = m_nSortMethod == 7 && InSortedOrder();
    // The folder of the entry before, whose entries all exist by now:
    // entries of one folder follow one another.
    std::string finished;
    bool anyFinished = false;
    for (int i = 0; i < GetSize(); ++i) {
        std::string folder = GetAt(i)->m_strFolder;
        if (anyFinished && folder == finished)
            continue;
        finished = folder;
        anyFinished = true;
        while (!folder.empty()) {
            if (sorted ? BinarySearch(CZipFileInfo(folder, std::string(), kAttrDirectory)) != nullptr
                       : GetFromZipFilePath(folder, kAttrDirectory, 0) != nullptr)
                break;
            auto* created = new CZipFileInfo(folder, std::string(), kAttrDirectory);
            int position = SortedPosition(created);
            InsertAt(position, created);
            if (position <= i)
                ++i;
            folder = ParentFolder(folder);
        }
    }
    Notify(ZipContentsNote::ParentFoldersEnded, GetSize());
}
