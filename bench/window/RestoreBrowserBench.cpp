// Opening a large archive in the restore browser: the folder tree and the
// file list side by side, as the Restore window shows them.
//
//   bench_restore_browser WORK [RUNS] [ENTRIES]
//
// Writes WORK/browser.zip with the program's own writer when it is missing
// or holds another count: ENTRIES (default 200,000) stored members of a few
// bytes in nested folders (20 x 25 folders, no folder entries, so the
// browser adds them). Then RUNS times (default 3), each with a fresh job:
// read the archive, sort it by folder, add the parent folders, fill the tree
// and the list, and paint the window once; prints each time, the median and
// the goal (2 s). A last run shows where the time goes. Use the offscreen
// platform (QT_QPA_PLATFORM=offscreen) or a real display.

#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/RestoreSettings.h"
#include "app/ProgressSink.h"
#include "engine/run/FillZipFileInfoArray.h"
#include "engine/run/RunContext.h"
#include "job/QuorvalenDoc.h"
#include "media/DiscContext.h"
#include "ui/QtFrontEnd.h"
#include "ui/browser/ZipFileListCtrl.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "zip/Deflate.h"
#include "zip/ZipEngine.h"
#include "zip/ZipFileInfo.h"
#include "zip/ZipWriter.h"
#include "zip/ZipWriterOutput.h"

#include <QApplication>
#include <QSplitter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Numbered(const char* prefix, int number, int width)
{
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return prefix + digits;
}

bool WriteArchive(const std::string& path, int entries)
{
    ZipWriterOutput output;
    output.Configure(path, 0, false, nullptr);
    ZipWriter writer(output);
    if (!writer.Begin())
        return false;
    constexpr int kTop = 20;
    constexpr int kSub = 25;
    for (int i = 0; i < entries; ++i) {
        const int folder = i % (kTop * kSub);
        ZipWriterEntry entry;
        entry.name = Numbered("project", folder / kSub, 2) + "/" + Numbered("part", folder % kSub, 2) + "/" +
                     Numbered("file", i, 6) + (i % 3 == 0 ? ".txt" : i % 3 == 1 ? ".doc" : ".jpg");
        const std::string data = "data " + std::to_string(i);
        entry.size = entry.compressedSize = data.size();
        entry.crc = Crc32(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
        entry.dosDate = static_cast<uint16_t>(((2024 - 1980) << 9) | (5 << 5) | 6);
        entry.dosTime = static_cast<uint16_t>((7 << 11) | (8 << 5));
        entry.externalAttributes = 0100644u << 16;
        entry.versionMadeBy = static_cast<uint16_t>((3 << 8) | 20);
        if (!writer.WriteLocalHeader(entry) ||
            !writer.WriteData(reinterpret_cast<const uint8_t*>(data.data()), data.size()) || !writer.EndMember(entry))
            return false;
    }
    return writer.Finish("", nullptr) && output.Commit();
}

struct Browser {
    Browser()
    {
        splitter.addWidget(tree);
        splitter.addWidget(list);
        splitter.resize(1000, 700);
        splitter.show();
        QApplication::processEvents();
    }
    QSplitter splitter;
    CZipFolderTreeCtrl* tree = new CZipFolderTreeCtrl;
    CZipFileListCtrl* list = new CZipFileListCtrl;
};

struct Program {
    QtFrontEnd frontEnd;
    SilentProgressSink progress;
    ProgramSettings settings;
    RestoreSettings restoreSettings;
    DiscState discState;
    DiscContext disc{discState, frontEnd, settings, nullptr};
    ZipEngine engine;
    RunContext run{frontEnd, progress, engine, disc, settings, restoreSettings, {}, {}};
};

double OpenOnce(const std::string& archive, int& items)
{
    Program program;
    CQuorvalenDoc doc;
    Browser browser;
    const auto start = Clock::now();
    if (!browser.tree->SetZipFile(program.run, doc, archive))
        return -1;
    browser.list->FillListFromZipFile(doc);
    browser.splitter.repaint();
    QApplication::processEvents();
    const double seconds = Seconds(start);
    items = doc.ZipContents.GetSize();
    return seconds;
}

// The same steps one by one.
void Breakdown(const std::string& archive)
{
    Program program;
    CQuorvalenDoc doc;
    Browser browser;
    auto step = Clock::now();
    FillZipFileInfoArray(program.run, doc, archive, false, nullptr);
    std::printf("  read      %.3f s\n", Seconds(step));
    step = Clock::now();
    doc.ZipContents.SortObjects();
    std::printf("  sort      %.3f s\n", Seconds(step));
    step = Clock::now();
    doc.ZipContents.AddParentFolders();
    std::printf("  parents   %.3f s\n", Seconds(step));
    step = Clock::now();
    browser.tree->FillTreeFromZipFile(doc);
    browser.list->FillListFromZipFile(doc);
    std::printf("  fill      %.3f s\n", Seconds(step));
    step = Clock::now();
    browser.splitter.repaint();
    QApplication::processEvents();
    std::printf("  paint     %.3f s\n", Seconds(step));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_restore_browser WORK [RUNS] [ENTRIES]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string work = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int entries = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200000;
    std::filesystem::create_directories(work);
    const std::string archive = work + "/browser-" + std::to_string(entries) + ".zip";
    if (!std::filesystem::exists(archive)) {
        const auto start = Clock::now();
        if (!WriteArchive(archive, entries)) {
            std::fprintf(stderr, "bench_restore_browser: cannot write %s\n", archive.c_str());
            return 1;
        }
        std::printf("archive: %d entries written in %.2f s\n", entries, Seconds(start));
    }

    std::vector<double> times;
    int items = 0;
    for (int run = 0; run < runs; ++run) {
        const double seconds = OpenOnce(archive, items);
        if (seconds < 0) {
            std::fprintf(stderr, "bench_restore_browser: %s could not be read\n", archive.c_str());
            return 1;
        }
        std::printf("open %d: %.3f s (%d entries with the added folders)\n", run + 1, seconds, items);
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("restore browser, %d entries: median %.3f s (goal: at most 2 s)%s\n", entries, median,
                median <= 2.0 ? "" : "  ** over the goal **");
    std::printf("where the time goes (one more run):\n");
    Breakdown(archive);
    return 0;
}
