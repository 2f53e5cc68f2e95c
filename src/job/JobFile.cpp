/*
 * Reads and writes the backup job file and converts option values between text and the job's
 * members. Reading splits the text into lines, puts each line after a list header into one of six
 * lists, and merges option lines into OptionLines; ExchangeOptions(false) then decodes OptionLines
 * into m_Options. Writing goes the other way: BuildJobFileLines encodes m_Options into OptionLines
 * and lays out every section in JobFileLines, and WriteJobFile joins those lines and replaces the
 * file. OptionLines is the state both directions share, so option lines with keys the job does not
 * know are written back as they were read.
 */
#include "job/JobFile.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "job/TextCompare.h"
#include "platform/FileWrite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_map>


namespace {

// Backup-type names: values of "Backup Type" shown to users and, by an old
// convention of the file, the names of the date filter's values 0 to 4.
const char* const kBackupTypeFileNames[] = {"Normal", "Copy", "Incremental", "Differential",
                                            "Today"};
// Indexed by the compression level's numeric value; EncodeName and DecodeName map between that
// index and these names.
const char* const kCompressionFileNames[] = {"None", "Low", "Medium", "High"};

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// An all-blank or empty text gives an empty view.
std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// A header must make up the whole line, compared without regard to case. Index 6 is the options
// section, and -1 means an ordinary line.
int SectionIndex(std::string_view line)
{
    for (int i = 0; i < 7; ++i) {
        if (EqualsNoCase(line, kJobSectionNames[i]))
            return i;
    }
    return -1;
}

// Only called with 0 to 5; 5 and any other value give the excluded file types.
StringList& SectionList(CQuorvalenDoc& doc, int section)
{
    switch (section) {
    case 0:
        return doc.IncludedFolders;
    case 1:
        return doc.ExcludedFolders;
    case 2:
        return doc.IncludedFiles;
    case 3:
        return doc.ExcludedFiles;
    case 4:
        return doc.IncludedFileTypes;
    default:
        return doc.ExcludedFileTypes;
    }
}

// Narrows an already saturated 64-bit value to int by saturating again instead of wrapping.
int ClampToInt(std::int64_t value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A name from `names` at `index`, else the index as a number.
std::string EncodeName(int index, const char* const* names, int count)
{
    if (index >= 0 && index < count)
        return names[index];
    return std::to_string(index);
}

// First as a number, then as one of the names.
int DecodeName(std::string_view text, const char* const* names, int count)
{
    // Text that is not a number gives 0 from DecodeInteger, and a matching name then overrides it.
    // With the compression names, "high" gives 3, "7" stays 7 and an unknown word gives 0.
    int value = ClampToInt(DecodeInteger(text));
    for (int i = 0; i < count; ++i) {
        if (EqualsNoCase(text, names[i]))
            value = i;
    }
    return value;
}

// Text values are written on one line: a line feed inside a value would
// start a new line of the file, which the reader would take as another entry
// or even a section header. Line feeds are therefore left out.
std::string OneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c != '\n')
            line += c;
    }
    return line;
}

// A list entry that cannot stand on a line of its own: it holds a line feed
// or ends in a carriage return (which the reader takes as part of CR LF).
bool HasLineBreak(const std::string& text)
{
    return text.find('\n') != std::string::npos || (!text.empty() && text.back() == '\r');
}

// Writes the header, then the entries one per line; an entry that cannot fit on a line is dropped
// and logged, never altered.
void AppendSection(StringList& lines, int section, const StringList& entries)
{
    lines.emplace_back(kJobSectionNames[section]);
    for (const std::string& entry : entries) {
        if (HasLineBreak(entry)) {
            // Cannot be stored on one line; see OneLine.
            LogMessage("CQuorvalenDoc::BuildJobFileLines entry with a line break left out: %s",
                       OneLine(entry).c_str());
            continue;
        }
        lines.push_back(entry);
    }
}

std::string FoldedKey(std::string_view key)
{
    // Folded copy used as the lookup key, so keys that differ only in ASCII case share one
    // OptionLines slot.
    std::string folded(key);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// Far above any real job (thousands of entries take a few hundred kilobytes).
constexpr std::uintmax_t kMaxJobFileSize = 64u << 20;

} // namespace

std::size_t JobFileLineLimit()
{
    // The reader skips any line of this length or longer.
    return kMaxPath;
}

// ---- Option lines -----------------------------------------------------------

void SplitOptionLine(std::string_view line, std::string& key, std::string& value)
{
    // A key never holds "=": it ends at the first one (stray "=" before it
    // are skipped), and everything after that is the value, so a password
    // or a path with "=" in it reads back whole.
    const std::size_t start = line.find_first_not_of('=');
    // A line of nothing but "=" gives an empty key and value. Otherwise "==Password = a=b" skips
    // two signs, gives the key "Password" and keeps "a=b" as the value.
    if (start == std::string_view::npos) {
        key.clear();
        value.clear();
        return;
    }
    line.remove_prefix(start);
    const std::size_t equals = line.find('=');
    key = std::string(Trim(line.substr(0, equals)));
    value = equals == std::string_view::npos ? std::string()
                                             : std::string(Trim(line.substr(equals + 1)));
}

void SetOptionLine(StringList& optionLines, const std::string& key, const std::string& value)
{
    // Always rewritten in the "key = value" form; the key keeps the caller's case, not the old
    // line's.
    std::string newLine = key + " = " + value;
    // Only the first matching line is replaced; any later duplicates are left as they are.
    for (std::string& line : optionLines) {
        std::string lineKey;
        std::string lineValue;
        SplitOptionLine(line, lineKey, lineValue);
        if (EqualsNoCase(lineKey, key)) {
            line = std::move(newLine);
            return;
        }
    }
    optionLines.push_back(std::move(newLine));
}

bool FindOptionLine(const StringList& optionLines, const std::string& key, std::string& value)
{
    // Returns the first match, the same line SetOptionLine would replace.
    for (const std::string& line : optionLines) {
        std::string lineKey;
        std::string lineValue;
        SplitOptionLine(line, lineKey, lineValue);
        if (EqualsNoCase(lineKey, key)) {
            value = std::move(lineValue);
            return true;
        }
    }
    return false;
}

bool IsStorableOptionText(std::string_view text)
{
    // Equal sizes before and after trimming mean there is no blank at either end; " pw" fails, and
    // so does an all-blank text.
    return text.find('\n') == std::string_view::npos && Trim(text).size() == text.size();
}

// ---- Value encodings --------------------------------------------------------

std::string EncodeBoolean(bool value)
{
    return value ? "True" : "False";
}

bool DecodeBoolean(std::string_view text)
{
    // Apart from the two words, the text counts through DecodeInteger: "2" is true, while "0",
    // "yes" and "" are false.
    if (EqualsNoCase(text, "True"))
        return true;
    if (EqualsNoCase(text, "False"))
        return false;
    return DecodeInteger(text) != 0;
}

std::int64_t DecodeInteger(std::string_view text)
{
    if (EqualsNoCase(text, "True"))
        return 1;
    if (EqualsNoCase(text, "False"))
        return 0;
    // Leading blanks and one sign are skipped, and reading stops at the first non-digit, so
    // "12abc" gives 12 and text with no digits gives 0.
    std::size_t pos = 0;
    while (pos < text.size() && kWhiteSpace.find(text[pos]) != std::string_view::npos)
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulate as a negative number so that the minimum fits, saturating.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        // Once the next step would go below the minimum, the value stays at the minimum for every
        // remaining digit.
        if (value < (kMin + digit) / 10) {
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Negating the minimum would overflow, so a positive overflow returns the maximum. "-12"
    // builds -12 and returns it as it is; "42" builds -42 and returns 42.
    if (value == kMin)
        return std::numeric_limits<std::int64_t>::max();
    return -value;
}

std::string EncodeSize(std::int64_t value)
{
    static const std::int64_t units[] = {std::int64_t{1} << 30, std::int64_t{1} << 20,
                                         std::int64_t{1} << 10};
    static const char* const names[] = {"Gb", "Mb", "Kb"};
    for (int i = 0; i < 3; ++i) {
        // The largest exact unit wins: 3145728 gives "3 Mb", 2048 gives "2 Kb" and 1536 gives
        // "1536". Zero and negative values stay plain bytes.
        if (value >= units[i] && value % units[i] == 0)
            return std::to_string(value / units[i]) + " " + names[i];
    }
    return std::to_string(value);
}

std::int64_t DecodeSize(std::string_view text)
{
    return ParseSize(std::string(text));
}

std::string EncodeDate(const JobDate& date)
{
    // Null and invalid dates both write an empty value, which DecodeDate reads back as null.
    if (!date.IsValid())
        return std::string();
    char text[64];
    // Midnight writes the date alone, and DecodeDate reads a missing time as 00:00:00.
    if (date.IsMidnight()) {
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    } else {
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", date.day, date.month,
                      date.year, date.hour, date.minute, date.second);
    }
    return text;
}

namespace {

// Reads up to `maxDigits` digits at `pos`; -1 when there is none.
int ReadNumber(std::string_view text, std::size_t& pos, int maxDigits, int& digits)
{
    int value = 0;
    digits = 0;
    // Stops after maxDigits digits; a digit right after that makes the check below fail.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return -1;
    // More digits than any field can have: not a date.
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        return -1;
    return value;
}

void SkipSpaces(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

bool IsDateSeparator(char c)
{
    return c == '/' || c == '-' || c == '.';
}

int FullYear(int year, int digits)
{
    // Two-digit years pivot at 30: "29" means 2029 and "30" means 1930. Three or four digits are
    // taken as written.
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// "h:mm[:ss] [AM|PM]" from `pos` to the end.
bool ParseTime(std::string_view text, std::size_t pos, int& hour, int& minute, int& second)
{
    int digits = 0;
    // The hour must be followed by a colon, which keeps a date such as "5/3/24" from being taken
    // as a time.
    hour = ReadNumber(text, pos, 2, digits);
    if (hour < 0 || pos >= text.size() || text[pos] != ':')
        return false;
    ++pos;
    minute = ReadNumber(text, pos, 2, digits);
    if (minute < 0)
        return false;
    second = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        second = ReadNumber(text, pos, 2, digits);
        if (second < 0)
            return false;
    }
    SkipSpaces(text, pos);
    const std::string_view marker = text.substr(pos);
    // 12 AM becomes hour 0, 12 PM stays 12 and 3 PM becomes 15; with a marker, an hour outside
    // 1..12 is refused.
    if (EqualsNoCase(marker, "AM") || EqualsNoCase(marker, "PM")) {
        if (hour < 1 || hour > 12)
            return false;
        hour %= 12;
        if (EqualsNoCase(marker, "PM"))
            hour += 12;
        return true;
    }
    // Any other text after the time makes the whole parse fail.
    return marker.empty();
}

} // namespace

JobDate DecodeDate(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return JobDate{};
    // A time alone lies on the first day of the OLE calendar.
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Only text that is wholly a time takes this branch; "14:30" gives 30 December 1899 at 14:30.
    if (ParseTime(text, 0, hour, minute, second)) {
        JobDate date = JobDate::FromParts(1899, 12, 30, hour, minute, second);
        return date.IsValid() ? date : JobDate{};
    }
    hour = minute = second = 0;
    std::size_t pos = 0;
    int digits1 = 0;
    int digits2 = 0;
    int digits3 = 0;
    // Up to four digits; more than two of them means the year comes first.
    const int first = ReadNumber(text, pos, 4, digits1);
    if (first < 0 || pos >= text.size() || !IsDateSeparator(text[pos]))
        return JobDate{};
    // The same separator must come back before the third field, so "5/3-24" fails at the "-".
    const char separator = text[pos++];
    const int second2 = ReadNumber(text, pos, 2, digits2);
    if (second2 < 0)
        return JobDate{};
    int third = -1;
    if (pos < text.size() && text[pos] == separator) {
        ++pos;
        third = ReadNumber(text, pos, 4, digits3);
        if (third < 0)
            return JobDate{};
    }
    int year = 0;
    int month = 0;
    int day = 0;
    // "2024-03-05" reads as 5 March 2024, "5.3.24" also as 5 March 2024, and "5/3" as 5 March of
    // the current local year.
    if (digits1 > 2) {
        // Year first: yyyy-mm-dd.
        if (third < 0)
            return JobDate{};
        year = first;
        month = second2;
        day = third;
    } else {
        day = first;
        month = second2;
        year = third < 0 ? JobDate::Now().year : FullYear(third, digits3);
    }
    // Anything after the date must be blanks followed by a time.
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != '\t')
            return JobDate{};
        SkipSpaces(text, pos);
        if (!ParseTime(text, pos, hour, minute, second))
            return JobDate{};
    }
    // FromParts rejects impossible days such as 31/04, and the caller then gets a null date rather
    // than an invalid one.
    JobDate date = JobDate::FromParts(year, month, day, hour, minute, second);
    return date.IsValid() ? date : JobDate{};
}

// ---- Reading ----------------------------------------------------------------

void ReadJobFileText(std::string_view text, CQuorvalenDoc& doc)
{
    // The index starts from the OptionLines left after ResetOptions, so a file line with one of
    // those keys replaces that line instead of adding a second one.
    doc.ResetOptions();
    // Keys already in OptionLines, folded to lower case, and their lines.
    std::unordered_map<std::string, std::size_t> optionIndex;
    for (std::size_t i = 0; i < doc.OptionLines.size(); ++i) {
        std::string key;
        std::string value;
        SplitOptionLine(doc.OptionLines[i], key, value);
        optionIndex.try_emplace(FoldedKey(key), i);
    }
    int section = -1;
    const std::size_t limit = JobFileLineLimit();
    while (!text.empty()) {
        // Splits on LF alone; a CR just before it is dropped next, so CR LF and LF files read the
        // same.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Empty lines and lines at or over the length limit are skipped whole, never cut.
        if (line.empty() || line.size() >= limit)
            continue;
        // No path, pattern or value holds a NUL byte: such a line is damage.
        if (line.find('\0') != std::string_view::npos)
            continue;
        const int header = SectionIndex(line);
        if (header >= 0) {
            section = header;
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (section < 0)
            continue;
        if (section < 6) {
            // List entries are kept as written, without trimming; a repeated header keeps adding
            // to the same list.
            SectionList(doc, section).emplace_back(line);
            continue;
        }
        std::string key;
        std::string value;
        SplitOptionLine(line, key, value);
        // Of repeated keys the last wins in the first one's place; the index
        // keeps a file of many option lines from costing quadratic time.
        std::string newLine = key + " = " + value;
        auto [slot, added] = optionIndex.try_emplace(FoldedKey(key), doc.OptionLines.size());
        if (added)
            doc.OptionLines.push_back(std::move(newLine));
        else
            doc.OptionLines[slot->second] = std::move(newLine);
    }
    // Views are told once, after every line is in.
    doc.UpdateAllViews(JobChange::Everything);
}

bool ReadJobFile(const std::string& path, CQuorvalenDoc& doc)
{
    // A job file is a small regular file: a device such as /dev/zero, a
    // folder or a huge file given by mistake is refused, not read forever.
    std::error_code error;
    // A path is refused here only when its status was read and it is not a regular file; when the
    // status cannot be read, the open below decides.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error && !std::filesystem::is_regular_file(status)) {
        LogMessage("CQuorvalenDoc::Serialize %s is not a file", path.c_str());
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // As above, only a size that was read and is too large refuses the file here.
    if (!error && size > kMaxJobFileSize) {
        LogMessage("CQuorvalenDoc::Serialize %s is too large for a backup job (%ju bytes)",
                   path.c_str(), size);
        return false;
    }
    // Binary mode keeps the bytes as stored and leaves CR removal to ReadJobFileText.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        LogMessage("CQuorvalenDoc::Serialize Unable to open %s: %s", path.c_str(),
                   std::strerror(errno));
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    // The job is filled only after the whole file is in memory, so a failed read leaves it as it
    // was.
    if (file.bad()) {
        LogMessage("CQuorvalenDoc::Serialize Unable to read %s: %s", path.c_str(),
                   std::strerror(errno));
        return false;
    }
    ReadJobFileText(content.str(), doc);
    return true;
}

// ---- Options ----------------------------------------------------------------

void CQuorvalenDoc::ExchangeOptions(bool store)
{
    JobOptions& o = m_Options;
    if (store) {
        StringList& lines = OptionLines;
        // Keys are set in kJobOptionKeys order: appended on a new job, replaced in place on an
        // existing one, with other lines untouched. OneLine takes line feeds out of free text;
        // outer blanks stay and are trimmed away on reading.
        SetOptionLine(lines, kJobOptionKeys[0], OneLine(o.m_strBackupZipFile));
        SetOptionLine(lines, kJobOptionKeys[1], EncodeBoolean(o.m_bAddDateToFileName));
        SetOptionLine(lines, kJobOptionKeys[2], EncodeBoolean(o.m_bAddTimeToFileName));
        SetOptionLine(lines, kJobOptionKeys[3], EncodeBoolean(o.m_bAddBackupTypeToFileName));
        // Backup and report types are stored as plain numbers, while compression and the date
        // range use names where one exists.
        SetOptionLine(lines, kJobOptionKeys[4], std::to_string(static_cast<int>(o.m_nBackupType)));
        SetOptionLine(lines, kJobOptionKeys[5], std::to_string(static_cast<int>(o.m_nReportType)));
        SetOptionLine(lines, kJobOptionKeys[6],
                      EncodeName(static_cast<int>(o.m_nCompressionLevel), kCompressionFileNames, 4));
        SetOptionLine(lines, kJobOptionKeys[7], EncodeSize(o.m_nMinimumFileSize));
        SetOptionLine(lines, kJobOptionKeys[8], EncodeSize(o.m_nMaximumFileSize));
        SetOptionLine(lines, kJobOptionKeys[9],
                      EncodeName(static_cast<int>(o.m_nFilesModified), kBackupTypeFileNames, 5));
        SetOptionLine(lines, kJobOptionKeys[10], EncodeDate(o.m_FilesModifiedAfter));
        SetOptionLine(lines, kJobOptionKeys[11], EncodeDate(o.m_FilesModifiedBefore));
        SetOptionLine(lines, kJobOptionKeys[12], EncodeBoolean(o.m_bHiddenAndSystemFiles));
        SetOptionLine(lines, kJobOptionKeys[13], std::to_string(o.m_nTemporaryFolders));
        SetOptionLine(lines, kJobOptionKeys[14], EncodeBoolean(o.m_bUsePassword));
        SetOptionLine(lines, kJobOptionKeys[15], OneLine(o.m_strPassword));
        SetOptionLine(lines, kJobOptionKeys[16], EncodeBoolean(o.m_bVerifyZipFile));
        SetOptionLine(lines, kJobOptionKeys[17], EncodeBoolean(o.m_bSplitBackupOnHardDrive));
        SetOptionLine(lines, kJobOptionKeys[18], EncodeSize(o.m_nSplitFileSize));
        SetOptionLine(lines, kJobOptionKeys[19], EncodeBoolean(o.m_bSendConfirmationEmail));
        SetOptionLine(lines, kJobOptionKeys[20], OneLine(o.m_strEmailName));
        SetOptionLine(lines, kJobOptionKeys[21], OneLine(o.m_strEmailAddress));
        return;
    }

    std::string value;
    // Each lookup fills value; a missing key leaves its member as it was.
    auto has = [&](int index) { return FindOptionLine(OptionLines, kJobOptionKeys[index], value); };
    if (has(0))
        o.m_strBackupZipFile = value;
    if (has(1))
        o.m_bAddDateToFileName = DecodeBoolean(value);
    if (has(2))
        o.m_bAddTimeToFileName = DecodeBoolean(value);
    if (has(3))
        o.m_bAddBackupTypeToFileName = DecodeBoolean(value);
    if (has(4))
        o.m_nBackupType = static_cast<BackupType>(ClampToInt(DecodeInteger(value)));
    if (has(5))
        o.m_nReportType = static_cast<ReportType>(ClampToInt(DecodeInteger(value)));
    if (has(6))
        o.m_nCompressionLevel =
            static_cast<CompressionLevel>(DecodeName(value, kCompressionFileNames, 4));
    if (has(7))
        o.m_nMinimumFileSize = DecodeSize(value);
    if (has(8))
        o.m_nMaximumFileSize = DecodeSize(value);
    if (has(9))
        o.m_nFilesModified =
            static_cast<FilesModifiedRange>(DecodeName(value, kBackupTypeFileNames, 5));
    if (has(10))
        o.m_FilesModifiedAfter = DecodeDate(value);
    if (has(11))
        o.m_FilesModifiedBefore = DecodeDate(value);
    if (has(12))
        o.m_bHiddenAndSystemFiles = DecodeBoolean(value);
    if (has(13))
        o.m_nTemporaryFolders = ClampToInt(DecodeInteger(value));
    if (has(14))
        o.m_bUsePassword = DecodeBoolean(value);
    if (has(15))
        o.m_strPassword = value;
    if (has(16))
        o.m_bVerifyZipFile = DecodeBoolean(value);
    if (has(17))
        o.m_bSplitBackupOnHardDrive = DecodeBoolean(value);
    // The kilobyte form of the split size, read only; the byte form wins.
    if (FindOptionLine(OptionLines, kSplitSizeKbKey, value)) {
        const std::int64_t kilobytes = DecodeInteger(value);
        constexpr std::int64_t kMaxKilobytes = std::numeric_limits<std::int64_t>::max() / 1024;
        constexpr std::int64_t kMinKilobytes = std::numeric_limits<std::int64_t>::min() / 1024;
        // Limits the count before multiplying by 1024, so a huge kilobyte value gives the largest
        // representable multiple of 1024 instead of overflowing.
        if (kilobytes > kMaxKilobytes)
            o.m_nSplitFileSize = kMaxKilobytes * 1024;
        else if (kilobytes < kMinKilobytes)
            o.m_nSplitFileSize = kMinKilobytes * 1024;
        else
            o.m_nSplitFileSize = kilobytes * 1024;
    }
    if (has(18))
        o.m_nSplitFileSize = DecodeSize(value);
    if (has(19))
        o.m_bSendConfirmationEmail = DecodeBoolean(value);
    if (has(20))
        o.m_strEmailName = value;
    if (has(21))
        o.m_strEmailAddress = value;
}

// ---- Writing ----------------------------------------------------------------

void CQuorvalenDoc::BuildJobFileLines()
{
    // Options are stored into OptionLines first, so the file holds the current settings.
    ExchangeOptions(true);
    JobFileLines.clear();
    const StringList* lists[] = {&IncludedFolders,   &ExcludedFolders,  &IncludedFiles,
                                 &ExcludedFiles,     &IncludedFileTypes, &ExcludedFileTypes};
    for (int section = 0; section < 6; ++section) {
        AppendSection(JobFileLines, section, *lists[section]);
        // A blank line follows each list; the reader skips it.
        JobFileLines.emplace_back();
    }
    // The options section comes last, with no blank line after it.
    JobFileLines.emplace_back(kJobSectionNames[6]);
    for (const std::string& line : OptionLines)
        JobFileLines.push_back(OneLine(line));
}

std::string JobFileText(const CQuorvalenDoc& doc)
{
    std::string text;
    // Every line, the last one included, ends in LF; an empty JobFileLines gives an empty text.
    for (const std::string& line : doc.JobFileLines) {
        text += line;
        text += '\n';
    }
    return text;
}

namespace {

// Names (never the values) of text options that will not read back as held.
void LogUnstorableOptions(const CQuorvalenDoc& doc)
{
    const JobOptions& o = doc.m_Options;
    // Only the four free-text options are checked, and only their key names reach the log.
    const std::pair<const char*, const std::string*> texts[] = {
        {kJobOptionKeys[0], &o.m_strBackupZipFile},
        {kJobOptionKeys[15], &o.m_strPassword},
        {kJobOptionKeys[20], &o.m_strEmailName},
        {kJobOptionKeys[21], &o.m_strEmailAddress},
    };
    for (const auto& [key, value] : texts) {
        if (!IsStorableOptionText(*value))
            LogMessage("CQuorvalenDoc::Serialize \"%s\" holds a line feed or outer blanks and "
                       "will not read back as entered",
                       key);
    }
}

} // namespace

bool WriteJobFile(const std::string& path, const CQuorvalenDoc& doc)
{
    LogUnstorableOptions(doc);
    const std::string text = JobFileText(doc);
    // The mode of the new file: that of the file it replaces; a new file that
    // holds a password is readable by its owner only.
    const bool holdsSecret = !doc.m_Options.m_strPassword.empty();
    std::string error;
    // A job goes where the person chose: a folder that is not there is a
    // failure, not something to make.
    if (!WriteFileAtomically(path, text, error, KeptFileMode(path, holdsSecret ? 0600 : 0666),
                             ParentFolders::MustExist)) {
        // errno is saved around the logging call so the caller still sees the error from the
        // write.
        const int code = errno;
        LogMessage("CQuorvalenDoc::Serialize Unable to write %s: %s", path.c_str(), error.c_str());
        errno = code;
        return false;
    }
    return true;
}
