// Feeds arbitrary bytes to the registry file reader. Whatever it accepts must
// save to text that reads back to the same document, and the saved text must
// be stable.

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryDocument document;
    std::string error;
    if (!document.Parse(text, &error)) {
        if (error.empty() || !document.Keys().empty())
            __builtin_trap();
        return 0;
    }
    const std::string saved = document.Serialize();
    RegistryDocument again;
    if (!again.Parse(saved, &error))
        __builtin_trap();
    if (again.Serialize() != saved)
        __builtin_trap();
    // Typed reads of every value agree with what was stored.
    for (const RegistryKey& key : document.Keys()) {
        for (const RegistryValue& value : key.values) {
            const RegistryValue* found = again.FindValue(key.path, value.name);
            if (!found || found->type != value.type || found->text != value.text ||
                found->dword != value.dword)
                __builtin_trap();
        }
    }
    return 0;
}
