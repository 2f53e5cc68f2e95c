/*
 * Exercises a REGEDIT4 text document held in memory and the file-backed registry built on it.
 * Parsing must accept typed values, continuations, comments, roots, deletions and CRLF, refuse
 * damaged text with a reason, and serialize to text that parses back unchanged. The file tests
 * point XDG_CONFIG_HOME at a fresh temporary folder and clear the registry's cache and notices
 * around each test. They cover reads that re-read the file, damaged files set aside, batched
 * saves, the read-only machine root and merging with another process's edits.
 */
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(RegistryDocumentTest, ParsesTypedValuesAndRoundTrips)
{
    // The text mixes a hex dword, escaped quotes and backslashes, a hex value continued onto a
    // second line by a trailing backslash, and the default value spelled "@".
    const std::string text = "REGEDIT4\n"
                             "\n"
                             "[Software\\Quorvalen]\n"
                             "\"DataLocation\"=\"/home/ann/Documents/Quorvalen\"\n"
                             "\"CDPause\"=dword:0000001e\n"
                             "\"Quote\"=\"a \\\"b\\\" c\\\\d\"\n"
                             "\"Blob\"=hex:01,02,\\\n"
                             "  03\n"
                             "@=\"default\"\n"
                             "\n"
                             "[Software\\Quorvalen\\Recent File List]\n"
                             "\"File1\"=\"/home/ann/Daily.qv\"\n";
    RegistryDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(text, &error)) << error;
    // Key and value names are matched regardless of case.
    ASSERT_NE(doc.FindValue("software\\QUORVALEN", "cdpause"), nullptr);
    // The dword digits are hexadecimal, so 0000001e reads as 30.
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "CDPause")->dword, 30u);
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "Quote")->text, "a \"b\" c\\d");
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "Blob")->type, RegistryValue::Type::Raw);
    // An empty value name finds the value written as "@".
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "")->text, "default");
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen\\Recent File List", "File1")->text,
              "/home/ann/Daily.qv");

    RegistryDocument again;
    // Serializing, parsing and serializing again must give identical text, so the format is stable
    // after one round.
    ASSERT_TRUE(again.Parse(doc.Serialize(), &error)) << error;
    EXPECT_EQ(again.Serialize(), doc.Serialize());
    EXPECT_NE(doc.Serialize().find("\"CDPause\"=dword:0000001e\n"), std::string::npos);
    // The raw hex value keeps its layout through serialization, continuation backslash and indent
    // included.
    EXPECT_NE(doc.Serialize().find("\"Blob\"=hex:01,02,\\\n  03\n"), std::string::npos);
}

TEST(RegistryDocumentTest, RefusesDamagedText)
{
    struct Case {
        const char* text;
        const char* why;
    };
    // Each case pairs damaged text with a fragment that the error message must contain. The two
    // dword cases cover non-hex digits and nine digits, more than fit in 32 bits.
    const Case cases[] = {
        {"garbage\n", "first line"},
        {"REGEDIT4\n\"Orphan\"=\"x\"\n", "outside"},
        {"REGEDIT4\n[Software\\Q]\n\"Open\"=\"no end\n", "unterminated"},
        {"REGEDIT4\n[Software\\Q]\n\"N\"=dword:xyz\n", "dword"},
        {"REGEDIT4\n[Software\\Q]\n\"N\"=dword:123456789\n", "dword"},
        {"REGEDIT4\n[Software\\Q\n", "unterminated key"},
        {"REGEDIT4\n[Software\\Q]\n\"N\"=\"a\" trailing\n", "after the closing quote"},
        {"REGEDIT4\n[Software\\Q]\nloose words\n", "expected"},
    };
    for (const Case& c : cases) {
        RegistryDocument doc;
        std::string error;
        EXPECT_FALSE(doc.Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
        // A failed parse must leave the document with no keys, not a partial result.
        EXPECT_TRUE(doc.Keys().empty());
    }
}

TEST(RegistryDocumentTest, AcceptsExportsWithRootsDeletionsAndCrLf)
{
    RegistryDocument doc;
    // CRLF endings and ";" comment lines are accepted, and the HKEY_CURRENT_USER prefix is
    // removed, so the key is found without its root.
    ASSERT_TRUE(doc.Parse("\xEF\xBB\xBFREGEDIT4\r\n\r\n; comment\r\n"
                          "[HKEY_CURRENT_USER\\Software\\Quorvalen]\r\n"
                          "\"A\"=\"1\"\r\n\"B\"=\"2\"\r\n\"A\"=-\r\n"
                          "[-Software\\Gone]\r\n\"X\"=\"y\"\r\n"));
    // "A"=- removes the value set earlier in the same key, and a header starting with "-" removes
    // that key, so the value listed under it is not kept.
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "A"), nullptr);
    EXPECT_EQ(doc.FindValue("Software\\Quorvalen", "B")->text, "2");
    EXPECT_FALSE(doc.HasKey("Software\\Gone"));

    // A deletion spelled behind backslashes or a root is still a deletion,
    // and a key named like a root survives a save and a read.
    RegistryDocument odd;
    ASSERT_TRUE(odd.Parse("REGEDIT4\n[\\\\-Gone]\n\"X\"=\"1\"\n[HKEY_USERS\\-Gone]\n[HKEY_A\\HKEY_B]\n\"Y\"=\"2\"\n"));
    // Only HKEY_A\HKEY_B keeps a key, because both "-Gone" headers are read as deletions.
    EXPECT_EQ(odd.Keys().size(), 1u);
    RegistryDocument again;
    ASSERT_TRUE(again.Parse(odd.Serialize()));
    // With its first part taken as a root, the key is stored as HKEY_B, and serialization must
    // write it so that reading it back does not strip HKEY_B as a root too.
    EXPECT_EQ(again.FindValue("HKEY_B", "Y")->text, "2");
}

TEST(RegistryDocumentTest, DeleteKeyRemovesSubkeysOnly)
{
    RegistryDocument doc;
    doc.SetString("Software\\Quorvalen\\Jobs", "a", "1");
    doc.SetString("Software\\Quorvalen\\JobsOther", "b", "2");
    doc.SetDword("Software\\Quorvalen", "c", 3);
    // Deletion matches whole path parts, so JobsOther survives although its name starts with
    // "Jobs"; deleting the parent then leaves no keys at all.
    EXPECT_TRUE(doc.DeleteKey("Software\\Quorvalen\\Jobs"));
    EXPECT_FALSE(doc.HasKey("Software\\Quorvalen\\Jobs"));
    EXPECT_TRUE(doc.HasKey("Software\\Quorvalen\\JobsOther"));
    EXPECT_TRUE(doc.DeleteKey("Software\\Quorvalen"));
    EXPECT_TRUE(doc.Keys().empty());
}

class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whether the variable was set at all is recorded separately, so TearDown can unset it
        // instead of leaving an empty value.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? old : "";
        m_hadConfig = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", m_dir.str().c_str(), 1);
        // Dropping cached documents and queued notices keeps state from earlier tests out of this
        // one.
        Registry::ForgetCache();
        TakeRegistryNotices();
    }
    void TearDown() override
    {
        if (m_hadConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        Registry::ForgetCache();
        // Passing an empty path removes the machine file override.
        SetMachineRegistryFileForTesting({});
    }
    // The current-user registry file is expected at this place under XDG_CONFIG_HOME.
    std::filesystem::path File() const { return m_dir / "quorvalen/registry.reg"; }

    TempDir m_dir;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

TEST_F(RegistryFileTest, WritesReadableRegedit4AndReadsTypesStrictly)
{
    EXPECT_EQ(RegistryFilePath(RegistryRoot::CurrentUser), File().string());
    ASSERT_TRUE(Registry::WriteString(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CD Extra Bytes",
                                      "30 Mb"));
    ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CDPause", 30));
    // The saved text has the REGEDIT4 header, a blank line, the key, its values and a blank line
    // after the key.
    EXPECT_EQ(ReadFile(File()), "REGEDIT4\n\n[Software\\Quorvalen]\n\"CD Extra Bytes\"=\"30 Mb\"\n"
                                "\"CDPause\"=dword:0000001e\n\n");
    // A value of the other type is not found: callers take their default.
    EXPECT_FALSE(Registry::ReadDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CD Extra Bytes"));
    EXPECT_FALSE(Registry::ReadString(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CDPause"));
    EXPECT_EQ(*Registry::ReadDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CDPause"), 30u);

    // Edits by another program are seen on the next read.
    WriteFile(File(), "REGEDIT4\n[Software\\Quorvalen]\n\"CDPause\"=dword:00000005\n");
    // The file was replaced behind the registry's back, and the read returns 5, so the cached
    // content does not win over the file.
    EXPECT_EQ(*Registry::ReadDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "CDPause"), 5u);
    // After a write, no temporary file named with this process id is left next to the file.
    EXPECT_FALSE(std::filesystem::exists(File().string() + ".tmp-" + std::to_string(::getpid())));
}

TEST_F(RegistryFileTest, DamagedFileIsSetAsideAndReported)
{
    const std::string damaged = "REGEDIT4\n[Software\\Quorvalen]\n\"Log\"=dword:zz\n";
    WriteFile(File(), damaged);
    EXPECT_FALSE(Registry::ReadDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "Log"));
    std::vector<std::string> notices = TakeRegistryNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("damaged"), std::string::npos);
    EXPECT_NE(notices[0].find("line 3"), std::string::npos);
    // The damaged text is kept next to the original, never emptied.
    std::string aside;
    // The set-aside copy has a fixed prefix and a varying suffix, so it is found by checking where
    // its name starts.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "quorvalen"))
        if (entry.path().filename().string().rfind("registry.reg.damaged-", 0) == 0)
            aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFile(aside), damaged);
    // Writing afterwards starts a fresh, valid file.
    ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "Log", 1));
    RegistryDocument doc;
    // The new file must parse, which shows the damaged text was not carried into it.
    EXPECT_TRUE(doc.Parse(ReadFile(File())));
}

TEST_F(RegistryFileTest, BatchSavesOnceAndMachineRootIsReadOnly)
{
    {
        // While the batch object lives, writes stay in memory, and when it goes out of scope the
        // values are saved in one write.
        RegistryBatch batch;
        ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "A", 1));
        ASSERT_TRUE(Registry::WriteString(RegistryRoot::CurrentUser, "Software\\Quorvalen\\Recent File List",
                                          "File1", "/x.qv"));
        // Reads inside the batch see the pending values; the file is not written yet.
        EXPECT_EQ(*Registry::ReadDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "A"), 1u);
        EXPECT_FALSE(std::filesystem::exists(File()));
    }
    EXPECT_NE(ReadFile(File()).find("\"File1\"=\"/x.qv\""), std::string::npos);

    WriteFile(m_dir / "machine.reg", "REGEDIT4\n[SOFTWARE\\Vendor]\n\"Path\"=\"/opt\"\n");
    SetMachineRegistryFileForTesting((m_dir / "machine.reg").string());
    // The machine root reads from the overridden file with names matched regardless of case.
    // Writes to it fail, writes to the Users root fail, and the ClassesRoot root reports no keys.
    EXPECT_EQ(*Registry::ReadString(RegistryRoot::LocalMachine, "software\\vendor", "path"), "/opt");
    EXPECT_FALSE(Registry::WriteString(RegistryRoot::LocalMachine, "SOFTWARE\\Vendor", "Path", "/x"));
    EXPECT_FALSE(Registry::WriteString(RegistryRoot::Users, "x", "y", "z"));
    EXPECT_FALSE(Registry::KeyExists(RegistryRoot::ClassesRoot, "x"));
}

TEST_F(RegistryFileTest, WriteKeepsChangesMadeByAnotherProcessMeanwhile)
{
    ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "A", 1));
    // Another instance adds a value after our last read.
    WriteFile(File(), ReadFile(File()) + "[Software\\Other]\n\"B\"=\"2\"\n");
    ASSERT_TRUE(Registry::WriteDword(RegistryRoot::CurrentUser, "Software\\Quorvalen", "C", 3));
    // The second write merges with the file as it is now instead of saving only the copy in
    // memory, so the other process's key survives.
    EXPECT_EQ(*Registry::ReadString(RegistryRoot::CurrentUser, "Software\\Other", "B"), "2");
}

} // namespace
