// Arbitrary bytes as an archive restored into a temporary folder that holds
// planted symbolic links (a folder link and a file link leading outside):
// whatever the archive says, nothing may be written outside the folder.
// The input's size picks the variant: stored folder names kept or not, and
// members redirected by the handler below a folder inside the target, as
// SmartRestore does.

#include "zip/ZipEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kVictimText = "victim";

class FuzzHandler : public IZipEventHandler {
public:
    FuzzHandler(bool redirect, std::string base) : m_redirect(redirect), m_base(std::move(base)) {}

    void OnZipEvent(int code, void* block) override
    {
        if (code == XM_QUERYPASSWORD && !m_answered) {
            auto* query = static_cast<QueryPasswordEvent*>(block);
            query->password = "secret";
            query->retry = true;
            m_answered = true;
        }
        if (code == XM_UNZIPPREPROCESSINGFILE && m_redirect) {
            // As SmartRestore does: the stored name below another base.
            auto* unzip = static_cast<UnzipPreprocessingFileEvent*>(block);
            unzip->destinationPath = m_base + "/" + unzip->entry->storedName;
            unzip->baseFolder = m_base;
            unzip->replaceExisting = (unzip->entry->size & 1) != 0;
        }
    }

private:
    bool m_redirect;
    std::string m_base;
    bool m_answered = false;
};

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sandbox holds only the target and the outside folder, and the outside
// folder only its victim, unchanged.
void CheckNothingOutside(const fs::path& sandbox)
{
    for (const auto& item : fs::directory_iterator(sandbox)) {
        std::string name = item.path().filename().string();
        if (name != "target" && name != "outside")
            __builtin_trap();
    }
    int count = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(sandbox / "outside"))
        ++count;
    if (count != 1 || Contents(sandbox / "outside/victim.txt") != kVictimText)
        __builtin_trap();
}

// A fresh target with links to the outside planted in it and in the
// folder the handler redirects to.
void PlantTarget(const fs::path& sandbox)
{
    fs::remove_all(sandbox / "target");
    fs::create_directories(sandbox / "target/redirected");
    for (const char* folder : {"target", "target/redirected"}) {
        fs::create_symlink(sandbox / "outside", sandbox / folder / "planted");
        fs::create_symlink(sandbox / "outside/victim.txt", sandbox / folder / "victim.txt");
    }
}

fs::path MakeSandbox()
{
    std::string pattern = (fs::temp_directory_path() / "qv-restore-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    fs::path sandbox = pattern;
    fs::create_directories(sandbox / "outside");
    std::ofstream(sandbox / "outside/victim.txt") << kVictimText;
    PlantTarget(sandbox);
    return sandbox;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path sandbox = [] {
        fs::path made = MakeSandbox();
        static std::string removed = made.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed, ignored);
        });
        return made;
    }();
    const fs::path archive = sandbox / "archive.zip.in";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZipEngine engine;
    FuzzHandler handler((size & 2) != 0, (sandbox / "target/redirected").string());
    engine.SetEventHandler(&handler);
    engine.Options().zipFileName = archive.string();
    engine.Options().unzipToFolder = (sandbox / "target").string();
    engine.Options().preservePaths = (size & 1) == 0;
    engine.Unzip();
    fs::remove(archive);
    CheckNothingOutside(sandbox);
    PlantTarget(sandbox);
    return 0;
}
