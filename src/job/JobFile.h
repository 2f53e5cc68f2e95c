#pragma once
// The job file (".qv"): six lists and an "[Options]" section, one entry or
// "key = value" per line, each line ended by LF. The reader is lenient:
// unknown keys and malformed lines are dropped, missing keys keep their
// defaults, CR LF endings are accepted, and any byte sequence reads without
// harm.

#include "job/JobDate.h"
#include "job/QuorvalenDoc.h"

#include <cstdint>
#include <string>
#include <string_view>

// Option keys in the order they are written.
inline constexpr const char* kJobOptionKeys[22] = {
    "Backup Zip File",
    "Add Date to File Name",
    "Add Time to File Name",
    "Add Backup Type to File Name",
    "Backup Type",
    "Report Type",
    "Compression Level",
    "Minimum File Size",
    "Maximum File Size",
    "Files Modified",
    "Files Modified After",
    "Files Modified Before",
    "Hidden and System Files",
    "Temporary Folders",
    "Use Password",
    "Password",
    "Verify Zip File",
    "Split Backup on Hard Drive",
    "Split File Size",
    "Send Confirmation Email",
    "Email Name",
    "Email Address",
};
// Read but never written: the split size in kilobytes.
inline constexpr const char* kSplitSizeKbKey = "Split Backup File Size (kb)";

// Longest line the reader accepts (shorter than the platform's path limit).
std::size_t JobFileLineLimit();

// Reads the lines of a job file into the job: ResetOptions, then every line
// into the lists and OptionLines. Option members are not touched beyond the
// reset: ExchangeOptions(false) takes them from OptionLines.
void ReadJobFileText(std::string_view text, CQuorvalenDoc& doc);
// Reads the file at `path`. False (with one log line) when it cannot be read;
// the job is then unchanged.
bool ReadJobFile(const std::string& path, CQuorvalenDoc& doc);

// The job file's text from JobFileLines (call BuildJobFileLines first).
std::string JobFileText(const CQuorvalenDoc& doc);
// Writes JobFileLines to `path`: the text goes to a temporary file beside it
// which replaces the old file only when complete. False (with one log line
// and errno kept) on failure; the old file is then untouched.
bool WriteJobFile(const std::string& path, const CQuorvalenDoc& doc);

// Sets the option `key` in OptionLines: the first line with this key
// (compared without regard to case) is replaced by "key = value", or the line
// is appended.
void SetOptionLine(StringList& optionLines, const std::string& key, const std::string& value);
// The value of `key` in OptionLines; false when there is no such line.
bool FindOptionLine(const StringList& optionLines, const std::string& key, std::string& value);
// Splits an option line into trimmed key and value the way the reader does:
// the key ends at the first "=", the value is the whole rest of the line.
void SplitOptionLine(std::string_view line, std::string& key, std::string& value);

// True when `text` reads back unchanged as an option value: the reader trims
// white space around a value and a line feed would end the line, so a
// password or path with outer blanks or a line feed would come back
// different. Editors use it to refuse such a value; saving logs the keys
// whose values will not read back.
bool IsStorableOptionText(std::string_view text);

// Value encodings.
std::string EncodeBoolean(bool value);
bool DecodeBoolean(std::string_view text);
std::int64_t DecodeInteger(std::string_view text); // saturates instead of overflowing
// Size text that every locale reads back: whole Gb/Mb/Kb when exact, else
// plain bytes, never grouped and never with a decimal mark.
std::string EncodeSize(std::int64_t value);
std::int64_t DecodeSize(std::string_view text); // the locale's separators
// dd/mm/yyyy, with " hh:mm:ss" when not midnight; null gives "".
std::string EncodeDate(const JobDate& date);
// dd/mm/yyyy [hh:mm[:ss]] (also "-" or "." between the parts, two-digit
// years, a time alone, AM/PM); anything else gives a null date.
JobDate DecodeDate(std::string_view text);
