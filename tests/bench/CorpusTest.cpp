// The benchmark corpus is built by the project's own script from what a
// Debian machine holds, so `make bench` runs from any clone: many small text
// and source files, compressed files, one large text and one incompressible
// file.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kBenchFolder = fs::path(QV_TEST_DATA_DIR) / "../../bench";

// Bytes of `path` after gzip -1: how compressible it is.
std::uintmax_t GzipSize(const fs::path& path)
{
    ProcessResult result = RunProcess({"sh", "-c", "gzip -1 -c \"$0\" | wc -c", path.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return std::stoull(result.output);
}

TEST(CorpusTest, TheScriptBuildsTheMixOnThisMachine)
{
    TempDir work;
    const fs::path corpus = work / "corpus";
    ProcessResult made =
        RunProcess({"bash", (kBenchFolder / "make_corpus.sh").string(), corpus.string(), "small"});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    int small = 0;
    int compressed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().parent_path() == corpus / "big")
            continue;
        const std::string extension = entry.path().extension().string();
        if (extension == ".gz" || extension == ".png" || extension == ".jar")
            ++compressed;
        else if (entry.file_size() < 64 * 1024)
            ++small;
    }
    EXPECT_GE(small, 200) << made.output;
    EXPECT_GE(compressed, 100) << made.output;

    const fs::path text = corpus / "big/text-4M.txt";
    const fs::path noise = corpus / "big/random-2M.bin";
    ASSERT_TRUE(fs::exists(text)) << made.output;
    ASSERT_TRUE(fs::exists(noise)) << made.output;
    EXPECT_EQ(fs::file_size(text), 4u << 20);
    EXPECT_EQ(fs::file_size(noise), 2u << 20);
    EXPECT_LT(GzipSize(text), fs::file_size(text) / 2);
    EXPECT_GT(GzipSize(noise), fs::file_size(noise));
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        EXPECT_TRUE(entry.is_regular_file() || entry.is_directory()) << entry.path();
}

TEST(CorpusTest, EveryBenchmarkFindsTheCorpusScriptInsideTheClone)
{
    const std::string inClone = "\"$ROOT/bench/make_corpus.sh\"";
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(kBenchFolder)) {
        if (entry.path().extension() != ".sh" || entry.path().filename() == "make_corpus.sh")
            continue;
        ++scripts;
        std::istringstream text(ReadFile(entry.path()));
        std::string line;
        while (std::getline(text, line)) {
            if (line.find("make_corpus.sh") == std::string::npos || line.find('#') != std::string::npos)
                continue;
            // Every run of the script names the one in this clone.
            std::string rest = line;
            for (std::size_t at = rest.find(inClone); at != std::string::npos; at = rest.find(inClone))
                rest.erase(at, inClone.size());
            EXPECT_EQ(rest.find("make_corpus.sh"), std::string::npos)
                << entry.path().filename() << ": " << line;
        }
    }
    EXPECT_GE(scripts, 4);
}

} // namespace
