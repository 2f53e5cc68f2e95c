#include "app/NameTables.h"

namespace {

struct AttributeName {
    uint32_t bit;
    const char* longName;
    const char* shortName;
};

constexpr AttributeName kAttributes[] = {
    {0x01, "Read Only", "R"},
    {0x02, "Hidden", "H"},
    {0x04, "System", "S"},
    {0x20, "Archive", "A"},
};

} // namespace

const char* BooleanName(bool value)
{
    return value ? "True" : "False";
}

std::string AttributeTextLong(uint32_t attributes)
{
    std::string text;
    for (const AttributeName& a : kAttributes) {
        if (!(attributes & a.bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += a.longName;
    }
    return text;
}

std::string AttributeTextShort(uint32_t attributes)
{
    std::string text;
    for (const AttributeName& a : kAttributes)
        if (attributes & a.bit)
            text += a.shortName;
    return text;
}
