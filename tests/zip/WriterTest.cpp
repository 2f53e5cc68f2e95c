/*
 * Builds archives from a fixture source tree through ZipEngine and checks them with outside
 * readers (unzip, 7z and Python's zipfile, via PeerUnzipTest, PeerSevenZipTest, PythonCheck and
 * RunProcess) and with the events that RecordingHandler records. Each fixture test gets a fresh
 * TempDir, and Zip() copies the fixture's password and splitSize into the engine options, so a
 * test sets those fields before it calls Zip(). The handler lives in the fixture, so events from
 * several Zip() calls pile up unless a test clears them. The free tests drive the Zip64 decision
 * helpers and ZipWriter directly, and check the result texts.
 */
#include "WriterTestSupport.h"

#include "zip/Deflate.h"
#include "zip/ZipFormat.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace writertest;

namespace fs = std::filesystem;

namespace {

// The stored name of a file in the temporary folder (its path without "/").
std::string Stored(const fs::path& path)
{
    // Only the first character is dropped, so the path must start with a single "/" for the result
    // to equal the stored name; for example "/t/src/a.txt" becomes "t/src/a.txt".
    return path.string().substr(1);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Sorted so that comparisons with literal vectors do not depend on directory order; the tests use
// it to show that no temporary or stray file is left beside the archive.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tree mixes compressible text, incompressible random bytes, an empty file, a text
        // file over 4 MiB in a subfolder and a name with non-ASCII UTF-8 bytes, so one archive
        // covers stored, deflated, folder and UTF-8-flag entries.
        source = temp / "src";
        WriteFile(source / "text.txt", TextContents(200000, 1));
        WriteFile(source / "random.bin", RandomContents(100000, 2));
        WriteFile(source / "empty.txt", "");
        WriteFile(source / "sub" / "large.txt", TextContents(4 * 1024 * 1024 + 300000, 3));
        WriteFile(source / "sub" / "d\xc3\xa4t\xc3\xa9.txt", "umlaut\n");
        // The default destination; a test can reassign it before calling Zip().
        archive = (temp / "out.zip").string();
    }

    // Each call builds a new engine but shares the fixture's handler, so its callbacks and
    // recorded events carry over between calls.
    int Zip(int level, const std::vector<std::string>& files)
    {
        ZipEngine engine;
        engine.SetEventHandler(&handler);
        engine.Options().zipFileName = archive;
        engine.Options().compressionLevel = level;
        engine.Options().encryptionPassword = password;
        engine.Options().filesToProcess = files;
        // Spanning is switched on only for a nonzero splitSize; no test in this file sets one, so
        // every call here writes a single file.
        engine.Options().spanMultipleDisks = splitSize != 0 ? kSpanAlways : kSpanNever;
        engine.Options().splitSize = splitSize;
        return engine.Zip();
    }

    TempDir temp;
    fs::path source;
    std::string archive;
    std::string password;
    uint64_t splitSize = 0;
    RecordingHandler handler;
};

} // namespace

TEST_F(WriterTest, EveryLevelMakesArchivesThePeersAccept)
{
    // The archive is removed each round because an existing archive is updated, not replaced;
    // without this, later levels would copy the earlier entries.
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        fs::remove(archive);
        handler.events.clear();
        ASSERT_EQ(xerSuccess, Zip(level, {(source / "*").string()}));
        const ProcessResult unzip = PeerUnzipTest(archive);
        EXPECT_EQ(0, unzip.exitCode) << unzip.output;
        const ProcessResult sevenZip = PeerSevenZipTest(archive);
        EXPECT_EQ(0, sevenZip.exitCode) << sevenZip.output;
        const ProcessResult python = PythonCheck(archive);
        ASSERT_EQ(0, python.exitCode) << python.output;
        // The checks read PythonCheck's output as lines of fields separated by "|", where the
        // field after the name is the compression method: 0 stored, 8 deflated.
        EXPECT_TRUE(Contains(python.output, "\nOK")) << python.output;
        // Stored at level 0; incompressible data is stored at every level.
        EXPECT_TRUE(Contains(python.output, Stored(source / "text.txt") + (level == 0 ? "|0|" : "|8|")))
            << python.output;
        EXPECT_TRUE(Contains(python.output, Stored(source / "sub/large.txt") + (level == 0 ? "|0|" : "|8|")));
        EXPECT_TRUE(Contains(python.output, Stored(source / "random.bin") + "|0|100000|"));
        EXPECT_TRUE(Contains(python.output, Stored(source / "sub") + "/|0|0|"));
    }
}

TEST_F(WriterTest, HigherLevelsCompressAtLeastAsWell)
{
    // The check between 1 and 6 is strict, but between 6 and 9 it only allows equal, because level
    // 9 may find nothing more to gain on this data.
    uint64_t sizes[3] = {};
    int i = 0;
    for (int level : {1, 6, 9}) {
        fs::remove(archive);
        ASSERT_EQ(xerSuccess, Zip(level, {(source / "*").string()}));
        sizes[i++] = fs::file_size(archive);
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GE(sizes[1], sizes[2]);
}

TEST_F(WriterTest, NamesModesTimesLinksAndCommentsReachThePeers)
{
    const fs::path script = source / "run.sh";
    WriteFile(script, "#!/bin/sh\n");
    // Python reports the full Unix mode in octal, so 0750 on a regular file is expected as 100750,
    // and the symlink as 120777.
    chmod(script.c_str(), 0750);
    const fs::path readOnly = source / "ro.txt";
    WriteFile(readOnly, "read only\n");
    chmod(readOnly.c_str(), 0444);
    fs::create_symlink("text.txt", source / "link");
    // 2021-03-04 05:06:08 local time.
    struct tm when {};
    // tm_year counts from 1900 and tm_mon from zero, so 121 and 2 mean 2021 and March; the seconds
    // are even because DOS time keeps only 2-second steps.
    when.tm_year = 121;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 8;
    // A value of -1 lets mktime choose daylight saving itself, so the stamp still reads 05:06:08
    // local time.
    when.tm_isdst = -1;
    const time_t stamp = mktime(&when);
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    utimensat(AT_FDCWD, (source / "text.txt").c_str(), times, 0);

    // Each entry's comment is the prefix followed by its stored name; the empty.txt check then
    // finds that prefix right after the entry's fields.
    handler.onPreprocess = [](ZipPreprocessingFileEvent& block) {
        block.comment = "/%CSIDL_PERSONAL%" + block.entry->storedName;
    };
    handler.archiveComment = "Zip file created for a test.";
    ASSERT_EQ(xerSuccess, Zip(6, {(source / "*").string()}));

    const ProcessResult python = PythonCheck(archive);
    ASSERT_EQ(0, python.exitCode) << python.output;
    EXPECT_TRUE(Contains(python.output, "\nOK")) << python.output;
    // A 10-byte script is stored even at level 6, so its method is 0 and its size field is 10.
    EXPECT_TRUE(Contains(python.output, Stored(script) + "|0|10|100750|"));
    EXPECT_TRUE(Contains(python.output, Stored(readOnly) + "|0|10|100444|"));
    EXPECT_TRUE(Contains(python.output, Stored(source / "link") + "|0|8|120777|")) << python.output;
    // UTF-8 flag only where the name needs it; comments per file; timestamp field.
    EXPECT_TRUE(Contains(python.output, Stored(source / "sub/d\xc3\xa4t\xc3\xa9.txt") + "|0|7|100644|2048|"));
    EXPECT_TRUE(Contains(python.output, Stored(source / "empty.txt") + "|0|0|100644|0|/%CSIDL_PERSONAL%"));
    // 5455 is the header ID of the extended timestamp extra field.
    EXPECT_TRUE(Contains(python.output, "|5455")) << python.output;
    EXPECT_TRUE(Contains(python.output, "comment:Zip file created for a test."));

    // Link data is the target; DOS time and the read-only bit as peers see them.
    const ProcessResult listing = RunProcess({"/usr/bin/python3", "-c",
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(z.read(sys.argv[2]).decode())\n"
        "print(z.getinfo(sys.argv[3]).date_time)\n"
        "print(z.getinfo(sys.argv[4]).external_attr & 0xff)\n",
        archive, Stored(source / "link"), Stored(source / "text.txt"), Stored(readOnly)});
    // The link's data is its target text; 33 is 0x21, the DOS read-only (0x01) and archive (0x20)
    // bits in the low byte of the external attributes.
    EXPECT_EQ("text.txt\n(2021, 3, 4, 5, 6, 8)\n33\n", listing.output);
    const ProcessResult unzip = RunProcess({"unzip", "-Z", "-v", archive, Stored(source / "text.txt")});
    EXPECT_TRUE(Contains(unzip.output, "2021 Mar 4 05:06:08 local")) << unzip.output;
    EXPECT_EQ(0, PeerUnzipTest(archive).exitCode);
    EXPECT_EQ(0, PeerSevenZipTest(archive).exitCode);
}

TEST_F(WriterTest, EventsArriveInOrderAndExclusionsAreSkippedWithReason12)
{
    // Only random.bin is excluded; the rest of the tree is zipped.
    handler.onPreprocess = [&](ZipPreprocessingFileEvent& block) {
        block.excluded = block.entry->storedName == Stored(source / "random.bin");
    };
    handler.archiveComment = "c";
    ASSERT_EQ(xerSuccess, Zip(6, {(source / "*").string()}));

    const std::vector<int> codes = handler.Codes();
    ASSERT_FALSE(codes.empty());
    // firstOf gives the index of the first match; lastOf turns a reverse iterator back into a
    // forward index, e.g. codes {A,B,A} gives rend()-rbegin()-1 = 2 for A.
    const auto firstOf = [&](int code) {
        return std::find(codes.begin(), codes.end(), code) - codes.begin();
    };
    const auto lastOf = [&](int code) {
        return codes.rend() - std::find(codes.rbegin(), codes.rend(), code) - 1;
    };
    // The order checks show that all preprocessing comes before any file status, all file status
    // before the comment query, and the completion event comes last, carrying the result.
    EXPECT_EQ(6, handler.Count(XM_ZIPPREPROCESSINGFILE)); // 5 files and the folder "sub"
    EXPECT_LT(lastOf(XM_ZIPPREPROCESSINGFILE), firstOf(XM_FILESTATUS));
    EXPECT_LT(lastOf(XM_FILESTATUS), firstOf(XM_QUERYCOMMENT));
    EXPECT_LT(firstOf(XM_QUERYCOMMENT), firstOf(XM_WRITINGZIPCONTENTSSTATUS));
    EXPECT_EQ(XM_PROCESSCOMPLETED, codes.back());
    EXPECT_EQ(xerSuccess, handler.events.back().number);
    EXPECT_GE(handler.Count(XM_GLOBALSTATUS), 2);
    // No disk insertion is asked for because this run does not span.
    EXPECT_EQ(0, handler.Count(XM_INSERTDISK));

    int skips = 0;
    for (const WriterEvent& event : handler.events) {
        if (event.code == XM_SKIPPINGFILE) {
            ++skips;
            EXPECT_EQ(Stored(source / "random.bin"), event.name);
            EXPECT_EQ(kSkipReasonExcluded, event.number);
        }
    }
    EXPECT_EQ(1, skips);
    // Every included file is finished once, in the order it was offered.
    std::vector<std::string> offered, finished;
    for (const WriterEvent& event : handler.events) {
        // Folder names end in "/" and the excluded file gets no status, so both are left out
        // before the two lists are compared.
        if (event.code == XM_ZIPPREPROCESSINGFILE && event.name != Stored(source / "random.bin") &&
            event.name.back() != '/')
            offered.push_back(event.name);
        if (event.code == XM_FILESTATUS && event.number == 100)
            finished.push_back(event.name);
    }
    EXPECT_EQ(offered, finished);
    EXPECT_FALSE(Contains(PythonCheck(archive).output, "random.bin"));
}

TEST_F(WriterTest, AddingReplacesSameNameAndCopiesTheRestUnchanged)
{
    // The first run is at level 9; the script prints name, CRC, compressed size and size for each
    // entry, in archive order.
    ASSERT_EQ(xerSuccess, Zip(9, {(source / "text.txt").string(), (source / "empty.txt").string(),
                                  (source / "sub/large.txt").string()}));
    const std::string infoScript =
        "import sys, zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.CRC, i.compress_size, i.file_size)\n";
    const std::string before = RunProcess({"/usr/bin/python3", "-c", infoScript, archive}).output;

    // The new content is 19 bytes, which is what the check on the "after" listing looks for.
    WriteFile(source / "empty.txt", "not empty any more\n");
    handler.events.clear();
    // The second run updates the existing archive at level 1; the contents-status event comes from
    // the entries carried over from the old archive.
    ASSERT_EQ(xerSuccess, Zip(1, {(source / "empty.txt").string(), (source / "random.bin").string()}));
    EXPECT_GE(handler.Count(XM_ZIPCONTENTSSTATUS), 1);
    const std::string after = RunProcess({"/usr/bin/python3", "-c", infoScript, archive}).output;

    // text.txt and large.txt keep their level-9 data; empty.txt is new.
    const std::string textLine = before.substr(0, before.find('\n') + 1);
    EXPECT_TRUE(Contains(after, textLine)) << before << after;
    EXPECT_TRUE(Contains(after, Stored(source / "sub/large.txt")));
    EXPECT_TRUE(Contains(after, Stored(source / "empty.txt") + " ") && Contains(after, " 19\n")) << after;
    EXPECT_TRUE(Contains(after, Stored(source / "random.bin")));
    // Four entries: the three original names, with empty.txt replaced rather than added twice,
    // plus random.bin.
    EXPECT_EQ(4, std::count(after.begin(), after.end(), '\n')) << after;
    const ProcessResult python = PythonCheck(archive);
    EXPECT_TRUE(Contains(python.output, "\nOK")) << python.output;
    EXPECT_EQ(0, PeerUnzipTest(archive).exitCode);
    EXPECT_EQ(0, PeerSevenZipTest(archive).exitCode);
    EXPECT_EQ((std::vector<std::string>{"out.zip", "src"}), FilesIn(temp.path()));
}

TEST_F(WriterTest, AbortLeavesTheExistingArchiveUntouched)
{
    ASSERT_EQ(xerSuccess, Zip(6, {(source / "text.txt").string()}));
    const std::string original = ReadFile(archive);
    // Aborts in three stages: while files are offered, while data is written, and when the comment
    // is asked for.
    for (int abortAt : {XM_ZIPPREPROCESSINGFILE, XM_FILESTATUS, XM_QUERYCOMMENT}) {
        SCOPED_TRACE(abortAt);
        ZipEngine engine;
        // Reassigned every round, so the lambda aborts the engine of the current round, which it
        // captures by reference.
        handler.onAny = [&](int code) {
            if (code == abortAt)
                engine.Abort();
        };
        engine.SetEventHandler(&handler);
        engine.Options().zipFileName = archive;
        engine.Options().filesToProcess = {(source / "*").string()};
        EXPECT_EQ(xerUserAborted, engine.Zip());
        EXPECT_EQ(xerUserAborted, handler.events.back().number);
        // The old archive must stay byte for byte the same, and no temporary file may remain
        // beside it.
        EXPECT_EQ(original, ReadFile(archive));
        EXPECT_EQ((std::vector<std::string>{"out.zip", "src"}), FilesIn(temp.path()));
    }
}

TEST_F(WriterTest, NothingSelectedIsNothingToDoAndWritesNothing)
{
    // Excluding every file must give nothing to do and create no archive; an empty file list gives
    // the same result.
    handler.onPreprocess = [](ZipPreprocessingFileEvent& block) { block.excluded = true; };
    EXPECT_EQ(xerNothingToDo, Zip(6, {(source / "*").string()}));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(xerNothingToDo, Zip(6, {}));
}

TEST_F(WriterTest, MissingAndUnreadableFilesAreSkippedWithAReason)
{
    const fs::path fifo = source / "pipe";
    // A FIFO is not a regular file; the reasons are expected in the order the paths are given, and
    // text.txt is still written.
    mkfifo(fifo.c_str(), 0644);
    EXPECT_EQ(xerFilesSkipped, Zip(6, {(source / "gone.txt").string(), fifo.string(),
                                       (source / "text.txt").string()}));
    std::vector<int> reasons;
    for (const WriterEvent& event : handler.events) {
        if (event.code == XM_SKIPPINGFILE)
            reasons.push_back(event.number);
    }
    EXPECT_EQ((std::vector<int>{xerSourceFileMissing, xerNotRegularFile}), reasons);
    EXPECT_EQ(0, PeerUnzipTest(archive).exitCode);
}

TEST_F(WriterTest, UnwritableDestinationFailsWithoutLeavingAnything)
{
    // The parent folder does not exist; the run must fail at the temporary file and must not
    // create that folder.
    archive = (temp / "no-such-folder" / "out.zip").string();
    EXPECT_EQ(xerCantWriteTempFile, Zip(6, {(source / "text.txt").string()}));
    EXPECT_FALSE(fs::exists(temp / "no-such-folder"));
}

TEST_F(WriterTest, FullDiskFailsWith507AndKeepsTheOldArchive)
{
    ASSERT_EQ(xerSuccess, Zip(0, {(source / "empty.txt").string()}));
    const std::string original = ReadFile(archive);
    // A file-size limit makes writes fail as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 150000;
    // 150000 bytes is far below the stored size of the tree (large.txt alone is over 4 MiB at
    // level 0); the limit is restored right after Zip so the rest of the process is not held to
    // it.
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = Zip(0, {(source / "*").string()});
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(xerCantWriteZipFile, result);
    EXPECT_EQ(original, ReadFile(archive));
    EXPECT_EQ((std::vector<std::string>{"out.zip", "src"}), FilesIn(temp.path()));
}

TEST_F(WriterTest, PasswordMakesAesArchivesOnlyThePasswordOpens)
{
    // Two files share one marker text; the marker missing from the raw bytes shows that neither
    // copy was written as plaintext.
    password = "S3cret pass";
    WriteFile(source / "twin1.txt", "PLAINTEXT-MARKER the same content in two files\n");
    WriteFile(source / "twin2.txt", "PLAINTEXT-MARKER the same content in two files\n");
    ASSERT_EQ(xerSuccess, Zip(6, {(source / "*").string()}));

    const std::string bytes = ReadFile(archive);
    EXPECT_FALSE(Contains(bytes, "PLAINTEXT-MARKER"));
    EXPECT_FALSE(Contains(bytes, "backup archive"));
    const ProcessResult good = PeerSevenZipTest(archive, password);
    EXPECT_EQ(0, good.exitCode) << good.output;
    const ProcessResult wrong = PeerSevenZipTest(archive, "wrong");
    EXPECT_NE(0, wrong.exitCode);
    // 7z extracts the right bytes (the large member went through the chunked path).
    const fs::path out = temp / "x";
    // Extracted paths equal the stored names, that is, the absolute source path without its
    // leading "/".
    const ProcessResult extract = RunProcess({"7z", "x", "-p" + password, "-o" + out.string(), archive});
    ASSERT_EQ(0, extract.exitCode) << extract.output;
    EXPECT_EQ(ReadFile(source / "sub/large.txt"), ReadFile(out / Stored(source / "sub/large.txt")));
    EXPECT_EQ(ReadFile(source / "random.bin"), ReadFile(out / Stored(source / "random.bin")));
    const ProcessResult python = PythonCheck(archive, password);
    // 99 is the AES compression method, and 9901 the header ID of the AES extra field.
    EXPECT_TRUE(Contains(python.output, Stored(source / "text.txt") + "|99|")) << python.output;
    EXPECT_TRUE(Contains(python.output, ",9901") || Contains(python.output, "|9901"));
    fs::remove_all(out);
}

TEST(WriterZip64Test, DecisionsAtTheLimits)
{
    using namespace zipformat;
    // 0xFFFFFFFF already needs Zip64 while 0xFFFFFFFE does not; counts behave the same way at
    // 65535 and 65534.
    EXPECT_FALSE(NeedsZip64Value(0xFFFFFFFEull));
    EXPECT_TRUE(NeedsZip64Value(0xFFFFFFFFull));
    EXPECT_TRUE(NeedsZip64Value(5ull << 30));
    EXPECT_FALSE(NeedsZip64Count(65534));
    EXPECT_TRUE(NeedsZip64Count(65535));
    EXPECT_FALSE(StreamedLocalNeedsZip64(3ull << 30));
    EXPECT_TRUE(StreamedLocalNeedsZip64(0xFFFF0000ull));
    // Only the size and the offset are at or over the limit, so two 8-byte values are needed,
    // which makes DataSize 16.
    const Zip64EntryFields fields = CentralZip64Fields(5ull << 30, 100, 0xFFFFFFFFull, 0);
    EXPECT_TRUE(fields.size);
    EXPECT_FALSE(fields.compressedSize);
    EXPECT_TRUE(fields.offset);
    EXPECT_EQ(16u, fields.DataSize());
    EXPECT_FALSE(EndNeedsZip64(65534, 65534, 100, 100, 0, 0));
    EXPECT_TRUE(EndNeedsZip64(65535, 65535, 100, 100, 0, 0));
    // A value of 0x100000000 in the fourth argument alone makes the end records need Zip64.
    EXPECT_TRUE(EndNeedsZip64(1, 1, 100, 0x100000000ull, 0, 0));
}

TEST(WriterZip64Test, MoreThan65534EntriesUseTheZip64EndRecords)
{
    TempDir temp;
    const std::string path = (temp / "many.zip").string();
    {
        // ZipWriter is driven directly in the order Begin, then for each entry WriteLocalHeader,
        // WriteData and EndMember, then Finish and Commit.
        ZipWriterOutput output;
        output.Configure(path, 0, false, nullptr);
        ZipWriter writer(output);
        ASSERT_TRUE(writer.Begin());
        // 65536 entries are more than 65535, so the Zip64 end records are needed.
        for (int i = 0; i < 65536; ++i) {
            ZipWriterEntry entry;
            entry.name = "f" + std::to_string(i);
            // Each entry holds one stored byte, the low byte of its index, so f65535 holds 0xFF,
            // which Python prints as b'\xff'.
            const uint8_t byte = uint8_t(i);
            entry.size = entry.compressedSize = 1;
            entry.crc = Crc32(0, &byte, 1);
            ASSERT_TRUE(writer.WriteLocalHeader(entry));
            ASSERT_TRUE(writer.WriteData(&byte, 1));
            ASSERT_TRUE(writer.EndMember(entry));
        }
        ASSERT_TRUE(writer.Finish("", nullptr));
        ASSERT_TRUE(output.Commit());
    }
    const std::string bytes = ReadFile(path);
    // These are the signatures of the Zip64 end-of-central-directory record and its locator.
    EXPECT_NE(std::string::npos, bytes.find(std::string("PK\x06\x06", 4)));
    EXPECT_NE(std::string::npos, bytes.find(std::string("PK\x06\x07", 4)));
    const ProcessResult python = RunProcess({"/usr/bin/python3", "-c",
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(len(z.namelist()), z.testzip(), z.read('f65535'))",
        path});
    EXPECT_EQ("65536 None b'\\xff'\n", python.output);
    const ProcessResult unzip = RunProcess({"unzip", "-tqq", path});
    // The output is cut to 500 characters because unzip's text can be long when there are 65536
    // entries.
    EXPECT_EQ(0, unzip.exitCode) << unzip.output.substr(0, 500);
    EXPECT_EQ(0, PeerSevenZipTest(path).exitCode);
}

TEST(WriterResultTextTest, EveryCodeHasItsOwnDescription)
{
    // Every code must have text for all three kinds without "Unknown", and the error texts must
    // all differ, so the set is as large as the array.
    const int codes[] = {xerSuccess, xerCantOpenZipFile, xerCantWriteTempFile, xerCantWriteZipFile,
                         xerNothingToDo, xerUserAbortedDisk, xerUserAborted, xerWarnings,
                         xerFilesSkipped, xerSourceFileMissing, xerCantReadSourceFile,
                         xerSourceFileChanged, xerNotRegularFile, xerDuplicateName, xerNameTooLong,
                         xerCantAddToSplitFile, xerCantUpdateZipFile, xerInvalidSplitSize,
                         xerTooManyPieces, xerNoZipFileName, xerOutOfMemory, xerNoRandomSource};
    std::set<std::string> texts;
    for (int code : codes) {
        for (int kind : {xtkError, xtkWarning, xtkSkippingReason}) {
            const std::string text = ZipResultText(kind, code);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(std::string::npos, text.find("Unknown")) << code;
        }
        texts.insert(ZipResultText(xtkError, code));
    }
    EXPECT_EQ(std::size(codes), texts.size());
    EXPECT_EQ("The file was excluded.", ZipResultText(xtkSkippingReason, kSkipReasonExcluded));
    // A code without its own text still gets a description that includes its number.
    EXPECT_NE(std::string::npos, ZipResultText(xtkError, 9999).find("9999"));
    EXPECT_TRUE(ZipResultSucceeded(xerFilesSkipped));
    EXPECT_FALSE(ZipResultSucceeded(xerUserAborted));
}

// Reads and deflates 4 GiB: about 30 s of processor time, too long for the
// suite (the decisions are tested above). Run it with
// --gtest_also_run_disabled_tests --gtest_filter='*MemberOver4GiB*'.
TEST(WriterZip64Test, DISABLED_MemberOver4GiBGetsZip64SizesPeersRead)
{
    // A sparse file: 4 GiB and a little of zeros.
    TempDir temp;
    // resize_file makes the file 4 GiB + 4096 = 4294971392 bytes without writing its data; the
    // second file checks that data after the large member still reads correctly.
    const fs::path big = temp / "src" / "big.bin";
    WriteFile(big, "");
    fs::resize_file(big, (4ull << 30) + 4096);
    WriteFile(temp / "src" / "z-small.txt", "after the large member\n");
    ZipEngine engine;
    engine.Options().zipFileName = (temp / "big.zip").string();
    engine.Options().compressionLevel = 1;
    engine.Options().filesToProcess = {(temp / "src" / "*").string()};
    ASSERT_EQ(xerSuccess, engine.Zip());
    const ProcessResult python = RunProcess({"/usr/bin/python3", "-c",
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "i = z.infolist()[0]\n"
        "print(i.file_size, i.compress_size < 2**32, hex(i.CRC), i.extract_version)\n"
        "print(z.read(z.infolist()[1]).decode(), end='')\n",
        (temp / "big.zip").string()});
    // CRC-32 of 4 GiB + 4 KiB of zeros.
    EXPECT_EQ("4294971392 True 0x" + std::string("b875d37f") + " 45\nafter the large member\n", python.output);
}
