#include "platform/DiscLibrary.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/DiscLibraryHeaders.h"

namespace {

// The libraries are process-wide; so is the count of objects that use them.
std::mutex g_mutex;
int g_users = 0;

constexpr char kQueueSeverity[] = "WARNING";
constexpr char kPrintSeverity[] = "NEVER";

void Append(std::string& text, const std::string& message)
{
    if (message.empty())
        return;
    if (!text.empty())
        text += " / ";
    text += message;
}

std::string Trimmed(const char* text)
{
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// "A drive operation is still going on".
constexpr int kDriveBusyCode = 0x00020102;

std::string DrainMessages(bool* busy = nullptr)
{
    std::string text;
    int code = 0;
    int osErrno = 0;
    char message[4096];
    char severity[80];
    while (burn::burn_msgs_obtain(const_cast<char*>("ALL"), &code, message, &osErrno, severity) >
           0) {
        if (busy && code == kDriveBusyCode)
            *busy = true;
        Append(text, Trimmed(message));
    }
    int imageId = 0;
    while (iso_obtain_msgs(const_cast<char*>("ALL"), &code, &imageId, message, severity) > 0)
        Append(text, Trimmed(message));
    return text;
}

} // namespace

DiscLibrary::DiscLibrary()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_users > 0) {
        ++g_users;
        m_started = true;
        return;
    }
    char message[1024] = {};
    if (isoburn_initialize(message, 0) != 1) {
        m_error = Trimmed(message);
        if (m_error.empty())
            m_error = "The disc libraries could not be started.";
        return;
    }
    // Problems go into the queues, where the writers pick them up for their
    // log lines; nothing is printed on the terminal of an unattended run.
    burn::burn_msgs_set_severities(const_cast<char*>(kQueueSeverity),
                                   const_cast<char*>(kPrintSeverity),
                                   const_cast<char*>("libburn: "));
    iso_set_msgs_severities(const_cast<char*>(kQueueSeverity), const_cast<char*>(kPrintSeverity),
                            const_cast<char*>("libisofs: "));
    // File names on this system are UTF-8 whatever the locale of the run.
    iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
    g_users = 1;
    m_started = true;
}

DiscLibrary::~DiscLibrary()
{
    if (!m_started)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_users > 0)
        return;
    DrainMessages();
    isoburn_finish();
}

std::string DiscLibrary::VersionText()
{
    int major = 0;
    int minor = 0;
    int micro = 0;
    burn::burn_version(&major, &minor, &micro);
    // Packed as the upper 16 bits, the next 8 and the lowest 8, then shown
    // field by field in hexadecimal.
    const uint32_t packed = (static_cast<uint32_t>(major & 0xFFFF) << 16) |
                            (static_cast<uint32_t>(minor & 0xFF) << 8) |
                            static_cast<uint32_t>(micro & 0xFF);
    char text[32];
    std::snprintf(text, sizeof text, "%x.%x.%x", packed >> 16, (packed >> 8) & 0xFF,
                  packed & 0xFF);
    return text;
}

bool DiscLibraryStarted()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_users > 0;
}

std::string TakeDiscLibraryMessages()
{
    if (!DiscLibraryStarted())
        return {};
    return DrainMessages();
}

std::string TakeDiscLibraryMessages(bool& busy)
{
    busy = false;
    if (!DiscLibraryStarted())
        return {};
    return DrainMessages(&busy);
}
