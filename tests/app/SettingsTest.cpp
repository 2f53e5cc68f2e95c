/*
 * Tests loading and saving program settings against a registry file in a ScopedHome, so every test
 * has a private home, Documents and temporary folder. Store writes a REGEDIT4 text file for
 * LoadSettings to read, and Stored returns what SaveSettings wrote. The fixture resets the global
 * run mode and installs an English number format, so sizes parse and format the same way each
 * time. RegistryHelpersTest adds a file log to check what the registry helpers record.
 */
#include "AppTestEnvironment.h"
#include "app/Format.h"
#include "app/RegistryHelpers.h"
#include "app/RunMode.h"
#include "app/Log.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        // m_home is a member and is built before SetUp runs, so the defaults set here already see
        // the private HOME.
        ResetSettings(m_settings);
        NumberFormat english;
        SetNumberFormatForTesting(&english);
    }
    void TearDown() override
    {
        ResetRunMode();
        SetNumberFormatForTesting(nullptr);
    }
    void Store(const std::string& text) { WriteFile(m_home.RegistryFile(), "REGEDIT4\n\n" + text); }
    std::string Stored() const { return ReadFile(m_home.RegistryFile()); }

    ScopedHome m_home;
    ProgramSettings m_settings;
};

TEST_F(SettingsTest, DefaultsWhenNothingIsStored)
{
    // With no registry file each value here takes its default: the folders derive from the private
    // home, and the CD extra bytes are 30 Mb (31457280).
    LoadSettings(m_settings);
    EXPECT_EQ(m_settings.dataLocation, m_home.Documents() + "/Quorvalen");
    EXPECT_EQ(m_settings.zipLocation, m_home.Documents());
    EXPECT_EQ(m_settings.cdMethod, 0);
    EXPECT_EQ(m_settings.cdExtraBytes, 31457280);
    EXPECT_EQ(m_settings.ejectCD, 1);
    EXPECT_EQ(m_settings.reportType, 2);
    EXPECT_EQ(m_settings.emailSenderPort, 25);
    EXPECT_EQ(m_settings.cdBurning, m_home.Temp() + "/QVCDBurn");
    EXPECT_TRUE(std::filesystem::is_directory(m_settings.cdBurning)); // created at load
    EXPECT_TRUE(m_settings.restoreFiles.empty());
    EXPECT_FALSE(std::filesystem::exists(m_home.RegistryFile())); // reading writes nothing
}

TEST_F(SettingsTest, SpecialCasesOfStoredValues)
{
    struct Case {
        const char* stored;
        int cdMethod;
        int64_t extraBytes;
    };
    // CDMethod 2 loads as 4, 3 stays 3, and 7 or ffffffff load as 0. The texts '10 mb' and 'junk'
    // both load as 25 Mb, while '100 MB' is kept. A value of the wrong registry type leaves the
    // default in place.
    const Case cases[] = {
        {"\"CDMethod\"=dword:00000002\n\"CD Extra Bytes\"=\"10 mb\"\n", 4, 26214400},
        {"\"CDMethod\"=dword:00000007\n\"CD Extra Bytes\"=\"100 MB\"\n", 0, 104857600},
        {"\"CDMethod\"=dword:00000003\n\"CD Extra Bytes\"=\"junk\"\n", 3, 26214400},
        {"\"CDMethod\"=\"1\"\n\"CD Extra Bytes\"=dword:00000001\n", 0, 31457280}, // wrong types
        {"\"CDMethod\"=dword:ffffffff\n", 0, 31457280},
    };
    for (const Case& c : cases) {
        Store(std::string("[Software\\Quorvalen]\n") + c.stored);
        LoadSettings(m_settings);
        EXPECT_EQ(m_settings.cdMethod, c.cdMethod) << c.stored;
        EXPECT_EQ(m_settings.cdExtraBytes, c.extraBytes) << c.stored;
    }
}

TEST_F(SettingsTest, SaveWritesEveryValueBackAndKeepsOlderRestoreEntries)
{
    // The restore list has an empty second entry, which loading skips, and holds more entries than
    // the three that are saved later.
    Store("[Software\\Quorvalen]\n\"CD Extra Bytes\"=\"10 mb\"\n\"Email Sender Host\"=\"smtp.example.org\"\n\n"
          "[Software\\Quorvalen\\Recent File List]\n"
          "\"File1\"=\"/jobs/a.qv\"\n\"File2\"=\"/jobs/b.qv\"\n"
          "\"RestoreFile1\"=\"/z/1.zip\"\n\"RestoreFile2\"=\"\"\n\"RestoreFile3\"=\"/z/3.zip\"\n"
          "\"RestoreFile4\"=\"/z/4.zip\"\n\"RestoreFile5\"=\"/z/5.zip\"\n"
          "\"RestoreFolder1\"=\"/r\"\n");
    LoadSettings(m_settings);
    EXPECT_EQ(m_settings.recentJobFiles, (std::vector<std::string>{"/jobs/a.qv", "/jobs/b.qv"}));
    EXPECT_EQ(m_settings.restoreFiles,
              (std::vector<std::string>{"/z/1.zip", "/z/3.zip", "/z/4.zip", "/z/5.zip"}));
    // LastJobPath is the first entry of the recent job list.
    EXPECT_EQ(LastJobPath(m_settings), "/jobs/a.qv");

    // With only three restore files in the list, saving writes just RestoreFile1 to RestoreFile3.
    m_settings.restoreFiles = {"/new/a.zip", "/new/b.zip", "/new/c.zip"};
    // Adding a job that is already listed moves it to the front, so File1 and File2 swap.
    AddToRecentJobList(m_settings, "/jobs/b.qv");
    g_bExtendedLogging = true;
    // Saving writes values that were never in the file as well: the extra bytes, raised to 25 Mb
    // at load, go back as text, the port as dword 0x19 (25), and both logging flags from the run
    // mode.
    ASSERT_TRUE(SaveSettings(m_settings));
    const std::string stored = Stored();
    EXPECT_NE(stored.find("\"CD Extra Bytes\"=\"25 Mb\""), std::string::npos);
    EXPECT_NE(stored.find("\"Email Sender Host\"=\"smtp.example.org\""), std::string::npos);
    EXPECT_NE(stored.find("\"Email Sender Port\"=dword:00000019"), std::string::npos);
    EXPECT_NE(stored.find("\"Extended Log\"=dword:00000001"), std::string::npos);
    EXPECT_NE(stored.find("\"Log\"=dword:00000000"), std::string::npos);
    EXPECT_NE(stored.find("\"File1\"=\"/jobs/b.qv\""), std::string::npos);
    EXPECT_NE(stored.find("\"File2\"=\"/jobs/a.qv\""), std::string::npos);
    EXPECT_NE(stored.find("\"RestoreFile3\"=\"/new/c.zip\""), std::string::npos);
    // Entries beyond the list stay as stored.
    EXPECT_NE(stored.find("\"RestoreFile4\"=\"/z/4.zip\""), std::string::npos);
    EXPECT_NE(stored.find("\"RestoreFile5\"=\"/z/5.zip\""), std::string::npos);
}

TEST_F(SettingsTest, NothingIsSavedUnlessLoaded)
{
    Store("[Software\\Quorvalen]\n\"ReportType\"=dword:00000003\n");
    const std::string before = Stored();
    m_settings.reportType = 0;
    // A settings object that was never loaded refuses to save, and the file stays byte for byte as
    // it was, so defaults cannot overwrite stored values.
    EXPECT_FALSE(SaveSettings(m_settings));
    EXPECT_EQ(Stored(), before);
}

TEST_F(SettingsTest, RecentJobListKeepsFourWithoutDuplicates)
{
    // The list holds four, so adding /5.qv drops /1.qv; adding /3.qv again moves it to the front
    // without a second copy.
    for (const char* path : {"/1.qv", "/2.qv", "/3.qv", "/4.qv", "/5.qv", "/3.qv"})
        AddToRecentJobList(m_settings, path);
    EXPECT_EQ(m_settings.recentJobFiles, (std::vector<std::string>{"/3.qv", "/5.qv", "/4.qv", "/2.qv"}));
}

class RegistryHelpersTest : public SettingsTest {
protected:
    // Logging is turned on after the base setup and its path cleared before the base teardown
    // resets the run mode.
    void SetUp() override
    {
        SettingsTest::SetUp();
        g_bLoggingEnabled = true;
        SetLogPath(m_home.Dir().str() + "/log.txt");
    }
    void TearDown() override
    {
        SetLogPath({});
        SettingsTest::TearDown();
    }
    std::string Log() const { return ReadFile(m_home.Dir() / "log.txt"); }
};

TEST_F(RegistryHelpersTest, LogFullPathsAndTakeDefaults)
{
    const std::string key = "Software\\Quorvalen\\Jobs";
    ASSERT_TRUE(WriteRegistryString(RegistryRoot::CurrentUser, key, "Daily", "/jobs/daily.qv"));
    std::string text;
    ASSERT_TRUE(ReadRegistryString(RegistryRoot::CurrentUser, key, "Daily", text, "none"));
    EXPECT_EQ(text, "/jobs/daily.qv");
    // A failed read puts the default into the output and returns false.
    EXPECT_FALSE(ReadRegistryString(RegistryRoot::CurrentUser, "Software\\Missing", "x", text, "none"));
    EXPECT_EQ(text, "none");

    int value = 0;
    // Reading a string value as an int fails the query, logs that failure, and then logs the
    // default it used.
    EXPECT_FALSE(ReadRegistryInt(RegistryRoot::CurrentUser, key, "Daily", value, 7)); // a string
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(ReadRegistryInt(RegistryRoot::CurrentUser, "Software\\Missing", "x", value, 3));
    // HKEY_LOCAL_MACHINE cannot be opened for writing in this environment, and the failure is
    // logged with the full key.
    EXPECT_FALSE(WriteRegistryString(RegistryRoot::LocalMachine, "SOFTWARE\\X", "y", "z"));

    const std::string log = Log();
    for (const char* line : {
             "WriteRegistryString: HKEY_CURRENT_USER\\Software\\Quorvalen\\Jobs\\Daily, /jobs/daily.qv\r\n",
             "ReadRegistryString HKEY_CURRENT_USER\\Software\\Quorvalen\\Jobs\\Daily, /jobs/daily.qv\r\n",
             "ReadRegistryInt: Failed to Query Value HKEY_CURRENT_USER\\Software\\Quorvalen\\Jobs\\Daily\r\n",
             "ReadRegistryInt HKEY_CURRENT_USER\\Software\\Quorvalen\\Jobs\\Daily, 7\r\n",
             "ReadRegistryInt: Failed to Open Registry Key HKEY_CURRENT_USER\\Software\\Missing\r\n",
             "WriteRegistryString: Failed to Open Registry Key HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // A string read from a missing key logs no value line.
    EXPECT_EQ(log.find("ReadRegistryString HKEY_CURRENT_USER\\Software\\Missing"), std::string::npos);

    // Keys under HKEY_CLASSES_ROOT are never logged.
    const std::size_t size = Log().size();
    ReadRegistryInt(RegistryRoot::ClassesRoot, ".qv", "x", value, 0);
    WriteRegistryString(RegistryRoot::ClassesRoot, ".qv", "x", "y");
    EXPECT_EQ(Log().size(), size);
}

} // namespace
