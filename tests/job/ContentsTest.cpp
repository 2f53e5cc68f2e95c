// The contents model: entries, sort methods, lookups and parent folders, as
// the job holds it: its notes reach the activity log through the job's
// listener.

#include "zip/ZipFileInfo.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "job/ZipContentsLog.h"
#include "support/LoggedTest.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Allocates each entry with new and hands it straight to Add, so every test builds entries the
// same way. The second constructor argument is always empty, and the time is always marked valid,
// even 0.
CZipFileInfo* Entry(const std::string& stored, uint64_t size = 0, uint32_t attributes = 0, int64_t time = 0)
{
    auto* info = new CZipFileInfo(stored, std::string(), attributes);
    info->m_nSize = size;
    info->m_Modified = ZipDateTime::Valid(time);
    return info;
}

// Appends a backslash to each folder's path so that a folder and a file with the same path stay
// apart in the expected lists; the folder "a", for instance, shows as "a\\".
std::vector<std::string> Paths(const CZipFileInfoArray& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.GetSize(); ++i)
        out.push_back(array[i]->m_strZipFilePath + (array[i]->IsFolder() ? "\\" : ""));
    return out;
}

// Arrays built as {&m_log} report through this listener, and Log() from LoggedTest returns what
// reached the activity log.
class ContentsTest : public LoggedTest {
protected:
    ZipContentsLog m_log;
};

// Forward slashes become backslashes, and the path splits into folder and name. The read-only and
// archive bits give "RA", and the type is the upper-cased extension followed by " File".
TEST_F(ContentsTest, EntryDerivesItsFields)
{
    ZipEntryInfo entry;
    entry.storedName = "docs/letters/a.DOC";
    entry.attributes = kAttrReadOnly | kAttrArchive;
    entry.size = 1234;
    entry.comment = "/home/ann/%CSIDL_PERSONAL%\\letters\\a.DOC";
    entry.modifiedTime = 1700000000;
    entry.modifiedValid = true;
    CZipFileInfo info(entry);
    EXPECT_EQ(info.m_strZipFilePath, "docs\\letters\\a.DOC");
    EXPECT_EQ(info.m_strFolder, "docs\\letters");
    EXPECT_EQ(info.m_strName, "a.DOC");
    EXPECT_EQ(info.m_strAttributes, "RA");
    EXPECT_EQ(info.m_strType, "DOC File");
    EXPECT_EQ(info.m_Modified, ZipDateTime::Valid(1700000000));

    // SetPaths with an empty first argument takes the name from the second path, which
    // EffectivePath then returns. The comment is copied along.
    CZipFileInfo copy(info);
    copy.SetPaths("", "/src/b.txt");
    EXPECT_EQ(copy.m_strName, "b.txt");
    EXPECT_EQ(copy.EffectivePath(), "/src/b.txt");
    EXPECT_EQ(copy.m_strComment, entry.comment);
    // The trailing slash is dropped, and the directory bit gives the folder type rather than one
    // derived from an extension.
    CZipFileInfo folder("dir/sub/", "", kAttrDirectory);
    EXPECT_EQ(folder.m_strZipFilePath, "dir\\sub");
    EXPECT_EQ(folder.m_strType, "File Folder");
}

// FillShellTypes asks its callback once per lower-cased extension, in array order. The entry
// without an extension is asked with "" and the folder with "/". Where the desktop has no answer,
// the built-in type stays: "TXT File" for "three.txt" and "File" for "noext".
TEST_F(ContentsTest, ShellTypesComeFromTheFrontEndOncePerExtension)
{
    CZipFileInfoArray array{&m_log};
    array.Add(Entry("a\\one.DOC"));
    array.Add(Entry("b\\two.doc"));
    array.Add(Entry("c\\three.txt"));
    array.Add(Entry("noext"));
    array.Add(Entry("d", 0, kAttrDirectory));
    ScriptedFrontEnd desktop;
    desktop.shellTypes["doc"] = {"Word Document", 7};
    desktop.shellTypes["/"] = {"Folder", 2};
    array.FillShellTypes([&desktop](const std::string& extension, bool folder) {
        return desktop.ShellTypeOf(extension, folder);
    });
    EXPECT_EQ(array[0]->m_strType, "Word Document");
    EXPECT_EQ(array[0]->m_nIcon, 7);
    EXPECT_EQ(array[1]->m_strType, "Word Document");
    EXPECT_EQ(array[2]->m_strType, "TXT File"); // the desktop knows no better
    EXPECT_EQ(array[3]->m_strType, "File");
    EXPECT_EQ(array[4]->m_strType, "Folder");
    EXPECT_EQ(array[4]->m_nIcon, 2);
    // "DOC" and "doc" are one type, asked about once.
    EXPECT_EQ(desktop.shellTypeQuestions, (std::vector<std::string>{"doc", "txt", "", "/"}));
}

// SetSortMethod returns the method that was in force before the call, so a fresh array gives 0.
// Under size order (method 2), the two 10-byte entries tie and fall back to name (y before z).
// Direction -1 on the times (method 4) gives 400, 300, 200, 100, 50.
TEST_F(ContentsTest, SortMethodsAreStableAndDirectional)
{
    CZipFileInfoArray array{&m_log};
    array.Add(Entry("b\\x.txt", 30, 0, 300));
    array.Add(Entry("a\\y.txt", 10, 0, 100));
    array.Add(Entry("a\\x.txt", 20, 0, 200));
    array.Add(Entry("a", 0, kAttrDirectory, 50));
    array.Add(Entry("a\\z.bin", 10, 0, 400));
    EXPECT_EQ(array.SetSortMethod(7, 1), 0);
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\", "a\\x.txt", "a\\y.txt", "a\\z.bin", "b\\x.txt"}));
    array.SetSortMethod(2, 1); // size; ties by name, then path
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\", "a\\y.txt", "a\\z.bin", "a\\x.txt", "b\\x.txt"}));
    array.SetSortMethod(4, -1);
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\z.bin", "b\\x.txt", "a\\x.txt", "a\\y.txt", "a\\"}));
    array.SetSortMethod(1, 1); // name, then path
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\", "a\\x.txt", "b\\x.txt", "a\\y.txt", "a\\z.bin"}));
    // Method 0 keeps the order (every pair equal: the sort is stable).
    array.SetSortMethod(0, 1);
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\", "a\\x.txt", "b\\x.txt", "a\\y.txt", "a\\z.bin"}));
    // The log names the method and direction set, and the entry count at the start and the end of
    // the sort.
    std::string log = Log();
    EXPECT_NE(log.find("CZipFileInfoArray::SetSortMethod 2, 1"), std::string::npos);
    EXPECT_NE(log.find("CZipFileInfoArray::SortObjects 5"), std::string::npos);
    EXPECT_NE(log.find("**** CZipFileInfoArray::SortObjects End 5 "), std::string::npos);
    // Each entry's line only in an extended log.
    EXPECT_EQ(log.find("  a\\z.bin\r\n"), std::string::npos);
    // With this flag set, a sort writes one indented line per entry, ended by CR LF.
    g_bExtendedLogging = true;
    array.SetSortMethod(7, 1);
    EXPECT_NE(Log().find("  a\\z.bin\r\n"), std::string::npos);
}

// A default-constructed array has no listener, so neither sorting nor adding parent folders
// reaches the log.
TEST_F(ContentsTest, AnArrayWithoutAListenerWritesNoLog)
{
    CZipFileInfoArray array;
    array.Add(Entry("b"));
    array.Add(Entry("a"));
    array.SetSortMethod(7, 1);
    array.AddParentFolders();
    EXPECT_EQ(Log().find("CZipFileInfoArray"), std::string::npos);
}

// A repeated method and direction return the current method (7) and leave the log untouched, so no
// sort runs.
TEST_F(ContentsTest, SetSortMethodWithTheSameValuesDoesNothing)
{
    CZipFileInfoArray array{&m_log};
    array.Add(Entry("b"));
    array.Add(Entry("a"));
    array.SetSortMethod(7, 1);
    std::string before = Log();
    EXPECT_EQ(array.SetSortMethod(7, 1), 7);
    EXPECT_EQ(Log(), before);
}

// GetFromZipFilePath takes a path with either slash, the attributes to match and a starting index.
// A file and a folder with the same path are told apart by the directory bit, and case counts:
// "Readme" is its own entry.
TEST_F(ContentsTest, LookupByEitherSlashTellsFoldersFromFiles)
{
    CZipFileInfoArray array{&m_log};
    array.Add(Entry("docs\\readme"));
    array.Add(Entry("docs\\readme", 0, kAttrDirectory));
    array.Add(Entry("docs\\Readme"));
    array.Add(Entry("src\\main.cpp"));
    array.SetSortMethod(7, 1);
    CZipFileInfo* file = array.GetFromZipFilePath("docs/readme", 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsFolder());
    EXPECT_EQ(file->m_strZipFilePath, "docs\\readme");
    CZipFileInfo* folder = array.GetFromZipFilePath("docs\\readme", kAttrDirectory, 0);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_EQ(array.GetFromZipFilePath("docs/Readme", 0, 3)->m_strZipFilePath, "docs\\Readme");
    EXPECT_EQ(array.GetFromZipFilePath("nothing", 0, 2), nullptr);
    // Under another method the search goes from the hint and still finds
    // only the same entry.
    array.SetSortMethod(2, 1);
    ASSERT_NE(array.GetFromZipFilePath("src/main.cpp", 0, 2), nullptr);
    EXPECT_EQ(array.GetFromZipFilePath("src/main.cpp", 0, 2)->m_strName, "main.cpp");
    array.SetSortMethod(0, 1);
    EXPECT_EQ(array.GetFromZipFilePath("src/main.cpp", 0, 0)->m_strName, "main.cpp");
}

// SortObjects sorts by the method set earlier, even one set while the array was empty. Method 7
// puts a folder's files before its subfolders, as "a\\d.txt" before "a\\b\\" shows. The log
// reports the count before (2) and after (4), and a second call adds nothing.
TEST_F(ContentsTest, AddParentFoldersAddsEachMissingFolderOnce)
{
    CZipFileInfoArray array{&m_log};
    array.SetSortMethod(7, 1);
    array.Add(Entry("a\\b\\c.txt"));
    array.Add(Entry("a\\d.txt"));
    array.SortObjects();
    array.AddParentFolders();
    EXPECT_EQ(Paths(array), (std::vector<std::string>{"a\\", "a\\d.txt", "a\\b\\", "a\\b\\c.txt"}));
    std::string log = Log();
    EXPECT_NE(log.find("CZipFileInfoArray::AddParentFolders 2"), std::string::npos);
    EXPECT_NE(log.find("CZipFileInfoArray::AddParentFolders End 4"), std::string::npos);
    array.AddParentFolders();
    EXPECT_EQ(array.GetSize(), 4);
}

// In folder order the binary search alone decides; the result must be the
// one the search over every entry gives, for folders with and without their
// own entries, at several depths, in any letter case.
TEST_F(ContentsTest, AddParentFoldersInFolderOrderMatchesTheFullSearch)
{
    const std::vector<std::pair<std::string, uint32_t>> entries{
        {"x\\y", kAttrDirectory}, {"x\\y\\z.txt", 0}, {"A\\b\\c\\d.txt", 0}, {"a\\b\\e.txt", 0},
        {"a\\b\\c\\f.txt", 0}, {"top.txt", 0}, {"m\\n", kAttrDirectory}, {"m", kAttrDirectory},
        {"a\\b\\c\\g\\h.txt", 0}};
    // One array is sorted before parent folders are added and the other only after, so the first
    // goes through the binary search and the second through the search over every entry.
    CZipFileInfoArray sorted;
    CZipFileInfoArray unsorted;
    sorted.SetSortMethod(7, 1);
    unsorted.SetSortMethod(7, 1);
    for (const auto& [path, attributes] : entries) {
        sorted.Add(Entry(path, 0, attributes));
        unsorted.Add(Entry(path, 0, attributes));
    }
    sorted.SortObjects();
    // Both states are asserted so that the comparison below really sets the two searches against
    // each other.
    ASSERT_TRUE(sorted.InSortedOrder());
    ASSERT_FALSE(unsorted.InSortedOrder());
    sorted.AddParentFolders();
    EXPECT_EQ(Log().find("Binary Search Failed"), std::string::npos);
    unsorted.AddParentFolders();
    unsorted.SortObjects();
    EXPECT_EQ(Paths(sorted), Paths(unsorted));
    // a, a\b, a\b\c, a\b\c\g, A, A\b, A\b\c and x were missing.
    EXPECT_EQ(sorted.GetSize(), 17);
    // The lookup covers folders added here ("a", "A\\b\\c", …) as well as "m", which had its own
    // entry. The omitted third argument takes its default.
    for (const char* folder : {"a", "a\\b\\c\\g", "A\\b\\c", "x", "m"})
        EXPECT_NE(sorted.GetFromZipFilePath(folder, kAttrDirectory), nullptr) << folder;
    // Inserting the parent folders must leave the array in sort order.
    EXPECT_TRUE(sorted.InSortedOrder());
}

} // namespace
