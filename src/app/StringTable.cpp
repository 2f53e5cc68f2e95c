/*
 * Looks up numbered texts in a compiled table and fills in product-name placeholders. FindEntry's
 * binary search serves both LoadStringId and HasStringId. LoadStringId then runs
 * ReplaceProductPlaceholders and rewrites the 64-bit printf conversions.
 */
#include "app/StringTable.h"

#include "app/ProductNames.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

struct StringTableEntry {
    int id;
    const char* text;
};
extern const StringTableEntry kStringTable[];
extern const std::size_t kStringTableSize;

namespace {

const StringTableEntry* FindEntry(int id)
{
    const StringTableEntry* end = kStringTable + kStringTableSize;
    // lower_bound needs kStringTable sorted by ascending id; with duplicate ids the first one is
    // found.
    const StringTableEntry* it = std::lower_bound(
        kStringTable, end, id, [](const StringTableEntry& e, int value) { return e.id < value; });
    if (it == end || it->id != id)
        return nullptr;
    return it;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The next search starts after the inserted text, so a replacement that itself holds `from` is
    // not replaced again.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

} // namespace

std::string ReplaceProductPlaceholders(std::string text)
{
    ReplaceAll(text, "<%ProductTM%>", kProductNameTM);
    ReplaceAll(text, "<%Product%>", kProductName);
    return text;
}

std::string LoadStringId(int id)
{
    const StringTableEntry* entry = FindEntry(id);
    if (!entry)
        return {};
    std::string text = ReplaceProductPlaceholders(entry->text);
    // The table keeps the 64-bit conversions as written; printf here spells
    // them "ll". Callers pass such values as long long.
    ReplaceAll(text, "%I64d", "%lld");
    ReplaceAll(text, "%I64u", "%llu");
    return text;
}

bool ReplaceProductPlaceholdersIn(std::string& text)
{
    std::string replaced = ReplaceProductPlaceholders(text);
    // Comparing with the original tells whether any placeholder was found.
    bool changed = replaced != text;
    text = std::move(replaced);
    return changed;
}

bool HasStringId(int id)
{
    return FindEntry(id) != nullptr;
}
