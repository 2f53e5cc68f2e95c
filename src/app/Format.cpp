/*
 * Formats and parses numbers, byte sizes and elapsed times in the user's numeric locale.
 * GetNumberFormat reads the locale once into g_format, and every formatter and ParseSize use that
 * cached format; SetNumberFormatForTesting replaces or clears it. FormatNumber works on decimal
 * digit strings, rounding with RoundDigits and grouping with Group. FormatCount and FormatSize
 * build on FormatNumber, and FormatElapsedTime takes its words from the string table.
 */
#include "app/Format.h"

#include "app/Log.h"
#include "app/StringTable.h"

#include <cctype>
#include <clocale>
#include <climits>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <optional>

namespace {

// The number format of the user's locale, read once: a fact of the machine
// (tests may put a fixed one in its place).
std::optional<NumberFormat> g_format;

NumberFormat ReadLocaleFormat()
{
    NumberFormat format;
    // An empty locale name takes LC_NUMERIC from the environment; on failure the
    // default-constructed NumberFormat is returned.
    locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        return format;
    const char* decimal = ::nl_langinfo_l(RADIXCHAR, locale);
    const char* thousands = ::nl_langinfo_l(THOUSEP, locale);
    const char* grouping = ::nl_langinfo_l(GROUPING, locale);
    std::vector<int> groups;
    for (const char* g = grouping; g && *g; ++g) {
        // CHAR_MAX or a non-positive byte ends the list, so the last size read is the one Group
        // repeats.
        if (*g == CHAR_MAX || *g <= 0)
            break;
        groups.push_back(*g);
    }
    // Grouping is adopted only when there are both sizes and a non-empty separator; otherwise the
    // defaults of NumberFormat stay.
    bool noGrouping = groups.empty() || !thousands || !*thousands;
    if (!noGrouping) {
        format.thousandsSeparator = thousands;
        format.grouping = groups;
    }
    // The langinfo strings belong to `locale` and are copied into `format` before freelocale
    // releases them.
    if (decimal && *decimal)
        format.decimalSeparator = decimal;
    ::freelocale(locale);
    return format;
}

// Rounds the decimal digits `integer`.`fraction` to `keep` fraction digits.
void RoundDigits(std::string& integer, std::string& fraction, std::size_t keep)
{
    // A shorter fraction is padded with zeros: "2.5" kept to 2 digits becomes "2.50".
    if (fraction.size() <= keep) {
        fraction.append(keep - fraction.size(), '0');
        return;
    }
    // Rounds half up on the first dropped digit only. Example "1.995" to 2 digits: fraction
    // becomes "99", and the carry turns "199" into "200", giving integer "2" and fraction "00".
    bool roundUp = fraction[keep] >= '5';
    fraction.resize(keep);
    if (!roundUp)
        return;
    std::string all = integer + fraction;
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
        if (all[static_cast<std::size_t>(i)] != '9') {
            ++all[static_cast<std::size_t>(i)];
            break;
        }
        all[static_cast<std::size_t>(i)] = '0';
    }
    // A carry out of the top digit prepends "1"; with keep 0 and an empty integer, ".7" becomes
    // integer "1".
    if (i < 0)
        all.insert(all.begin(), '1');
    integer = all.substr(0, all.size() - keep);
    fraction = all.substr(all.size() - keep);
}

std::string Group(const std::string& integer, const NumberFormat& format)
{
    if (format.grouping.empty() || format.thousandsSeparator.empty())
        return integer;
    std::vector<std::string> parts;
    std::size_t end = integer.size();
    std::size_t groupIndex = 0;
    while (end > 0) {
        // Sizes apply from the right, and the index is clamped so the last size repeats. With
        // grouping {3} and separator ",", "1234567" splits into "567", "234" and "1", then joins
        // as "1,234,567". A zero size, or one reaching the start, takes all remaining digits.
        std::size_t size = static_cast<std::size_t>(
            format.grouping[std::min(groupIndex, format.grouping.size() - 1)]);
        if (size == 0 || size >= end) {
            parts.push_back(integer.substr(0, end));
            break;
        }
        parts.push_back(integer.substr(end - size, size));
        end -= size;
        ++groupIndex;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty())
            out += format.thousandsSeparator;
        out += *it;
    }
    return out;
}

} // namespace

const NumberFormat& GetNumberFormat()
{
    // Read lazily on first use; a locale change later in the process is seen only after
    // SetNumberFormatForTesting(nullptr) clears the cache.
    if (!g_format)
        g_format = ReadLocaleFormat();
    return *g_format;
}

void SetNumberFormatForTesting(const NumberFormat* format)
{
    if (format)
        g_format = *format;
    else
        g_format.reset();
}

std::string FormatNumber(const std::string& digits, bool withFractions)
{
    std::size_t pos = 0;
    bool negative = false;
    // Accepts only an optional "-", digits, and optionally "." with digits; a "+", blanks, any
    // other character or no digits at all give an empty string.
    if (pos < digits.size() && digits[pos] == '-') {
        negative = true;
        ++pos;
    }
    std::string integer;
    std::string fraction;
    while (pos < digits.size() && std::isdigit(static_cast<unsigned char>(digits[pos])))
        integer += digits[pos++];
    if (pos < digits.size() && digits[pos] == '.') {
        ++pos;
        while (pos < digits.size() && std::isdigit(static_cast<unsigned char>(digits[pos])))
            fraction += digits[pos++];
    }
    if (pos != digits.size() || (integer.empty() && fraction.empty()))
        return {};
    const NumberFormat& format = GetNumberFormat();
    // Without fractions keep is 0, so the value is rounded to a whole number; a negative
    // fractionDigits counts as 0.
    std::size_t keep = withFractions ? static_cast<std::size_t>(std::max(0, format.fractionDigits)) : 0;
    RoundDigits(integer, fraction, keep);
    // After rounding, an integer part of zero becomes empty and prints "0" only when no fraction
    // follows or leadingZero is set: 0.5 with two digits gives "0.50" or ".50".
    std::size_t firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    std::string text;
    if (integer.empty()) {
        if (keep == 0 || format.leadingZero)
            text = "0";
    } else {
        text = Group(integer, format);
    }
    if (keep > 0)
        text += format.decimalSeparator + fraction;
    // A value that rounds to zero loses its sign: "-0.001" with two digits gives "0.00".
    bool allZero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    if (negative && !allZero)
        text = "-" + text;
    return text;
}

std::string FormatCount(int64_t value)
{
    return FormatNumber(std::to_string(value), false);
}

std::string FormatSize(int64_t value, bool approximate)
{
    struct Unit {
        int64_t size;
        const char* name;
    };
    // Largest unit first; an exact multiple prints whole, so 2048 gives "2 Kb".
    static const Unit kUnits[] = {{int64_t(1) << 30, "Gb"}, {int64_t(1) << 20, "Mb"}, {int64_t(1) << 10, "Kb"}};
    for (const Unit& unit : kUnits) {
        if (value < unit.size)
            continue;
        if (value % unit.size == 0)
            return FormatText("%s %s", FormatCount(value / unit.size).c_str(), unit.name);
        // value × 100 in 128 bits: no overflow near INT64_MAX.
        __int128 hundredfold = static_cast<__int128>(value) * 100;
        // Two decimals appear when the hundredths are exact or approximate is set, and they are
        // truncated, not rounded. Example: 1536 gives "1.50 Kb". Otherwise the next smaller unit
        // is tried, and in the end the plain count: 1500 without approximate gives "1,500" with a
        // comma separator. Negative values print as counts.
        if (hundredfold % unit.size == 0 || approximate) {
            int hundredths = static_cast<int>((hundredfold / unit.size) % 100);
            return FormatText("%s.%02d %s", FormatCount(value / unit.size).c_str(), hundredths,
                              unit.name);
        }
    }
    return FormatCount(value);
}

int64_t ParseSize(const std::string& input)
{
    const NumberFormat& format = GetNumberFormat();
    std::string text = input;
    // Separators are removed first so "1,024" reads as 1024, and upper-casing lets unit letters
    // match in any case.
    if (!format.thousandsSeparator.empty()) {
        for (std::size_t pos = text.find(format.thousandsSeparator); pos != std::string::npos;
             pos = text.find(format.thousandsSeparator, pos))
            text.erase(pos, format.thousandsSeparator.size());
    }
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    unsigned __int128 whole = 0;
    // Only digits at the very start are read, so a leading blank or sign gives 0. Saturating at
    // INT64_MAX + 1 keeps the product with a unit of at most 2^30 within 128 bits, and that
    // product still reaches the clamp below.
    for (std::size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
        if (whole > static_cast<unsigned __int128>(INT64_MAX))
            whole = static_cast<unsigned __int128>(INT64_MAX) + 1; // saturate below
    }
    int64_t fraction = 0;
    int64_t divisor = 0;
    std::size_t decimal = format.decimalSeparator.empty() ? std::string::npos
                                                          : text.find(format.decimalSeparator);
    // At most three fraction digits are read, since the divisor stops at 1000.
    if (decimal != std::string::npos) {
        divisor = 1;
        for (std::size_t i = decimal + format.decimalSeparator.size();
             i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && divisor < 1000;
             ++i) {
            fraction = fraction * 10 + (text[i] - '0');
            divisor *= 10;
        }
    }
    int64_t unit = 1;
    // The unit may appear anywhere in the text, and GB is checked before MB and KB; without a unit
    // the number counts as bytes. Example "1.5 MB": 1 × 2^20 + 2^20 × 5 / 10 = 1572864.
    if (text.find("GB") != std::string::npos)
        unit = int64_t(1) << 30;
    else if (text.find("MB") != std::string::npos)
        unit = int64_t(1) << 20;
    else if (text.find("KB") != std::string::npos)
        unit = 1024;

    unsigned __int128 result = whole * static_cast<unsigned __int128>(unit);
    if (fraction > 0 && divisor > 0)
        result += static_cast<unsigned __int128>(unit) * static_cast<unsigned>(fraction) /
                  static_cast<unsigned>(divisor);
    if (result > static_cast<unsigned __int128>(INT64_MAX))
        return INT64_MAX;
    return static_cast<int64_t>(result);
}

std::string FormatElapsedTime(double days, bool colonStyle)
{
    if (!std::isfinite(days))
        return {};
    const double halfSecond = 5.787037037037037e-6;
    // Moving halfSecond away from zero makes the truncating cast below round to the nearest
    // second.
    days += days < 0 ? -halfSecond : halfSecond;
    double seconds = days * kSecondsPerDay;
    // Outside this range the int64 cast would overflow, so these values give an empty string, as
    // non-finite input does.
    if (seconds > 9.2e18 || seconds < -9.2e18)
        return {};
    int64_t totalSeconds = static_cast<int64_t>(seconds);
    int64_t wholeDays = totalSeconds / 86400;
    int64_t totalHours = totalSeconds / 3600;
    int64_t totalMinutes = totalSeconds / 60;
    // The parts are remainders, but the "> 0" tests below use totals, so a zero part inside a
    // longer time still prints: 3725 seconds in colon style gives "1:02:05".
    int hours = static_cast<int>(totalHours % 24);
    int minutes = static_cast<int>(totalMinutes % 60);
    int secs = static_cast<int>(totalSeconds % 60);

    std::string text;
    // Only positive totals add day, hour or minute parts, so a negative duration shows only its
    // seconds.
    if (wholeDays > 0)
        text += FormatText(LoadStringId(3250).c_str(), static_cast<long long>(wholeDays));
    if (colonStyle) {
        if (totalHours > 0)
            text += FormatText("%d:", hours);
        if (totalMinutes > 0)
            text += FormatText(totalHours > 0 ? "%02d:%02d" : "%d:%02d", minutes, secs);
        else
            text += FormatText(LoadStringId(3253).c_str(), secs);
    } else {
        if (totalHours > 0)
            text += FormatText(LoadStringId(3251).c_str(), hours);
        if (totalMinutes > 0)
            text += FormatText(LoadStringId(3252).c_str(), minutes);
        text += FormatText(LoadStringId(3253).c_str(), secs);
    }
    // Blanks the string-table formats leave at either end are trimmed, and an all-blank result
    // gives an empty string.
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
