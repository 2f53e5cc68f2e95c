/*
 * Moves ProgramSettings between memory and the current user's registry. ResetSettings supplies
 * defaults from the documents and temp folders. LoadSettings reads each value over a default,
 * normalises the disc method and the extra-byte count, and marks the struct loaded. SaveSettings
 * writes everything back through one RegistryBatch and refuses unless that mark is set. The
 * recent-list helper keeps the job list newest first with no duplicates.
 */
#include "app/Settings.h"

#include "app/Format.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/SpecialFolders.h"
#include "platform/SpecialFolderPaths.h"

#include <algorithm>

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;
constexpr const char* kDefaultCDExtraBytes = "30 mb";

// Any read that gives no value yields the default.
std::string ReadText(const char* name, const std::string& defaultText)
{
    return Registry::ReadString(kRoot, kSettingsKey, name).value_or(defaultText);
}

int ReadNumber(const char* name, int defaultValue)
{
    std::optional<uint32_t> value = Registry::ReadDword(kRoot, kSettingsKey, name);
    return value ? static_cast<int>(*value) : defaultValue;
}

// Reads the names format1 to formatcount from the recent-list key and drops empty or missing
// values, so gaps close up: File1 empty and File2 "a" give {"a"}.
std::vector<std::string> ReadList(const char* format, std::size_t count)
{
    std::vector<std::string> list;
    for (std::size_t n = 1; n <= count; ++n) {
        std::string name = format + std::to_string(n);
        std::string value =
            Registry::ReadString(kRoot, kRecentFileListKey, name).value_or(std::string());
        if (!value.empty())
            list.push_back(value);
    }
    return list;
}

} // namespace

void ResetSettings(ProgramSettings& settings)
{
    settings = ProgramSettings{};
    std::string documents = GetDocumentsFolder();
    settings.dataLocation = JoinPath(documents, kProductName);
    settings.zipLocation = documents;
    settings.cdExtraBytes = ParseSize(kDefaultCDExtraBytes);
    settings.cdBurning = JoinPath(TempFolder(), kDiscStagingFolderName);
}

void LoadSettings(ProgramSettings& s)
{
    // The fallbacks come from a separate reset struct. Every member of `s` is then assigned, so
    // nothing from its earlier contents survives.
    ProgramSettings defaults;
    ResetSettings(defaults);

    s.recentJobFiles = ReadList("File", kRecentJobListSize);
    s.dataLocation = ReadText("DataLocation", defaults.dataLocation);
    s.zipLocation = ReadText("ZipLocation", defaults.zipLocation);
    // A stored 2 becomes 4, and anything below 0 or above 4 becomes 0; 7 reads as 0, while 0, 1, 3
    // and 4 stay as they are.
    s.cdMethod = ReadNumber("CDMethod", 0);
    if (s.cdMethod == 2)
        s.cdMethod = 4; // the retired method becomes the internal writer
    else if (s.cdMethod > 4 || s.cdMethod < 0)
        s.cdMethod = 0;
    // Parsed from text and then raised to at least kMinimumCDExtraBytes, so a stored size under 25
    // Mb loads as 26214400.
    s.cdExtraBytes = std::max(ParseSize(ReadText("CD Extra Bytes", kDefaultCDExtraBytes)),
                              kMinimumCDExtraBytes);
    s.cdPause = ReadNumber("CDPause", 0);
    s.ejectCD = ReadNumber("EjectCD", 1);
    s.cdUDF = ReadNumber("CDUDF", 0);
    s.cdBurning = ReadText("CD Burning", defaults.cdBurning);
    // Created during loading, so the folder exists once the settings are loaded.
    CreateFolderIfNecessary(s.cdBurning, nullptr);
    s.batchProcessSubfolders = ReadNumber("Batch Process Subfolders", 0);
    s.loggingPreference = ReadNumber("Log", 0) != 0;
    // Extended logging lives in the run-mode global rather than the struct, so loading also
    // changes process state.
    g_bExtendedLogging = ReadNumber("Extended Log", 0) != 0;
    s.reportType = ReadNumber("ReportType", 2);
    s.emailSenderName = ReadText("Email Sender Name", {});
    s.emailSenderAddress = ReadText("Email Sender Address", {});
    s.emailSenderAuthMethod = ReadNumber("Email Sender Auth Method", 0);
    s.emailSenderUsername = ReadText("Email Sender Username", {});
    s.emailSenderPassword = ReadText("Email Sender Password", {});
    s.emailSenderHost = ReadText("Email Sender Host", {});
    s.emailSenderPort = ReadNumber("Email Sender Port", 25);
    s.restoreFiles = ReadList("RestoreFile", kRecentRestoreListMax);
    s.restoreFolders = ReadList("RestoreFolder", kRecentRestoreListMax);
    s.loaded = true;
}

bool SaveSettings(const ProgramSettings& s)
{
    // Unloaded settings hold only defaults, and writing them would replace the stored values.
    if (!s.loaded)
        return false;
    // Every write below goes through this batch; the results of single writes are ignored, and the
    // return value is what Commit reports.
    RegistryBatch batch;
    auto text = [](const char* name, const std::string& value) {
        Registry::WriteString(kRoot, kSettingsKey, name, value);
    };
    auto number = [](const char* name, int value) {
        Registry::WriteDword(kRoot, kSettingsKey, name, static_cast<uint32_t>(value));
    };
    text("DataLocation", s.dataLocation);
    text("ZipLocation", s.zipLocation);
    number("CDMethod", s.cdMethod);
    text("CD Extra Bytes", FormatSize(s.cdExtraBytes, true));
    number("CDPause", s.cdPause);
    number("EjectCD", s.ejectCD);
    number("CDUDF", s.cdUDF);
    text("CD Burning", s.cdBurning);
    number("Batch Process Subfolders", s.batchProcessSubfolders);
    number("Log", s.loggingPreference ? 1 : 0);
    number("Extended Log", g_bExtendedLogging ? 1 : 0);
    number("ReportType", s.reportType);
    text("Email Sender Name", s.emailSenderName);
    text("Email Sender Address", s.emailSenderAddress);
    number("Email Sender Auth Method", s.emailSenderAuthMethod);
    text("Email Sender Username", s.emailSenderUsername);
    text("Email Sender Password", s.emailSenderPassword);
    text("Email Sender Host", s.emailSenderHost);
    number("Email Sender Port", s.emailSenderPort);

    // Every slot from File1 to File4 is visited. Slots past the list's end, or holding an empty
    // entry, are deleted, so a shorter list leaves no stale names behind.
    for (std::size_t n = 1; n <= kRecentJobListSize; ++n) {
        std::string name = "File" + std::to_string(n);
        if (n <= s.recentJobFiles.size() && !s.recentJobFiles[n - 1].empty())
            Registry::WriteString(kRoot, kRecentFileListKey, name, s.recentJobFiles[n - 1]);
        else
            Registry::DeleteValue(kRoot, kRecentFileListKey, name);
    }
    // The restore lists write only as many slots as they have entries. Higher-numbered values from
    // earlier saves remain and are read back by the next LoadSettings.
    for (std::size_t n = 1; n <= std::min(s.restoreFiles.size(), kRecentRestoreListMax); ++n)
        Registry::WriteString(kRoot, kRecentFileListKey, "RestoreFile" + std::to_string(n),
                              s.restoreFiles[n - 1]);
    for (std::size_t n = 1; n <= std::min(s.restoreFolders.size(), kRecentRestoreListMax); ++n)
        Registry::WriteString(kRoot, kRecentFileListKey, "RestoreFolder" + std::to_string(n),
                              s.restoreFolders[n - 1]);
    return batch.Commit();
}

void AddToRecentJobList(ProgramSettings& settings, const std::string& path)
{
    if (path.empty())
        return;
    auto& list = settings.recentJobFiles;
    // Every copy is removed first, so adding a path again moves it to the front: {a, b, c} plus b
    // gives {b, a, c}; a fifth distinct path drops the oldest.
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentJobListSize)
        list.resize(kRecentJobListSize);
}

std::string LastJobPath(const ProgramSettings& settings)
{
    if (settings.recentJobFiles.empty())
        return {};
    return settings.recentJobFiles.front();
}

std::string JobSearchPattern(const ProgramSettings& settings)
{
    // kJobFileFilter is joined as the final path part, giving a wildcard pattern inside the data
    // folder.
    return JoinPath(settings.dataLocation, kJobFileFilter);
}
