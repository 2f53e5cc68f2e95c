/*
 * Builds Message-ID values from the UTC time to the microsecond, 64 random bits and a domain
 * picked in fallback order: the sender address's domain if MessageIdDomain accepts it, then the
 * host name, then "localhost". The sender domain must pass IsPlausibleDomain, while the host name
 * only needs every character to pass IsDomainCharacter.
 */
#include "mail/MessageId.h"

#include "app/Log.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include <limits.h>
#include <unistd.h>

namespace {

bool IsDomainCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
}

// Example: "example.org" passes, while "localhost" (no dot), ".org", "example." and "a..org" fail.
bool IsPlausibleDomain(std::string_view text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos)
        return false;
    for (char c : text) {
        if (!IsDomainCharacter(c))
            return false;
    }
    return true;
}

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is never written, so a truncated name still ends in a
    // terminator. A name with any other character is dropped, not cleaned.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string host(name);
    for (char c : host) {
        if (!IsDomainCharacter(c))
            return {};
    }
    return host;
}

// The sender's domain keeps the identifier fully qualified (filters score a
// bare host name) and does not tell the world this computer's name.
std::string Domain(std::string_view senderAddress)
{
    std::string domain = MessageIdDomain(senderAddress);
    if (domain.empty())
        domain = HostName();
    if (domain.empty())
        domain = "localhost";
    return domain;
}

} // namespace

std::string MessageIdDomain(std::string_view address)
{
    // The last '@' counts, so "x@y"@example.org gives example.org.
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return {};
    const std::string_view domain = address.substr(at + 1);
    return IsPlausibleDomain(domain) ? std::string(domain) : std::string();
}

std::string MakeMessageId(std::string_view senderAddress)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Only the fraction of the current second, 0 to 999999, printed as six digits after the
    // seconds.
    const auto micros =
        duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::random_device random;
    // Two draws from random_device, the first shifted into the upper half, printed as 16 hex
    // digits.
    const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
    return FormatText("%04d%02d%02d%02d%02d%02d.%06lld.%016llx@%s", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                      static_cast<long long>(micros), static_cast<unsigned long long>(bits),
                      Domain(senderAddress).c_str());
}
