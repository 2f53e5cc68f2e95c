// Feeds arbitrary bytes to the job-file reader, then takes the options from
// the lines and writes the job again, as Open and Save do.

#include "job/JobFile.h"
#include "job/QuorvalenDoc.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CQuorvalenDoc doc;
    ReadJobFileText(text, doc);
    doc.ExchangeOptions(false);
    doc.OptionLines.clear();
    doc.BuildJobFileLines();

    // What was written must read back to the same job.
    CQuorvalenDoc again;
    ReadJobFileText(JobFileText(doc), again);
    again.ExchangeOptions(false);
    if (!(again.m_Options == doc.m_Options))
        __builtin_trap();
    return 0;
}
