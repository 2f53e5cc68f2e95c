#pragma once
// A computer with disc drives for the disc tests: a simulated volume table
// with a disc drive at <dir>/disc backed by the pseudo-drive <dir>/disc.iso,
// a second one at <dir>/disc2, a removable stick and a fixed folder; the
// started disc writers; the log in a file; the scripted front end, whose
// unscripted questions take the answer that ends a loop of them (Cancel;
// Yes to Yes/No; OK); the CD burning folder at <dir>/burn.

#include "app/MessageBox.h"
#include "app/Settings.h"
#include "media/DiscContext.h"
#include "media/DiscProgress.h"
#include "media/DiscWriters.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"
#include "support/XorrisoDisc.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Records what the disc code tells its window; Pump answers `stop`.
class RecordingProgress final : public IDiscProgress {
public:
    bool Pump() override
    {
        ++pumps;
        return stop;
    }
    void SetStatusId(int id) override { statuses.push_back(id); }
    void SetPercent(int percent) override { percents.push_back(percent); }
    void SetItem(const std::string& text) override { items.push_back(text); }
    void SetCounts(uint64_t done, uint64_t total) override
    {
        lastDone = done;
        lastTotal = total;
    }
    void StartTimer() override { ++timerStarts; }
    void StopTimer() override { ++timerStops; }

    bool stop = false;
    int pumps = 0;
    int timerStarts = 0;
    int timerStops = 0;
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    std::vector<int> statuses;
    std::vector<int> percents;
    std::vector<std::string> items;
};

class DiscFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the volume table; `discOptions` are added to the first disc
    // drive's line, `device` replaces its pseudo-drive.
    void DeclareVolumes(const std::string& discOptions = "", const std::string& device = "");
    std::string Disc() const { return (m_dir / "disc").string(); }
    std::string Disc2() const { return (m_dir / "disc2").string(); }
    std::string Image() const { return (m_dir / "disc.iso").string(); }
    std::string Burning() const { return (m_dir / "burn").string(); }
    // A file of `size` pseudo-random bytes at `path`.
    std::string MakeFile(const std::string& path, size_t size, unsigned seed = 1);
    std::string Log() const;
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
    int LogCount(const std::string& text) const;
    // Sets the method in force for the first disc drive.
    void Activate(int method);

    TempDir m_dir;
    ScriptedFrontEnd m_boxes;
    ProgramSettings m_settings;
    DiscWriters m_writers;
    DiscState m_state;
    DiscContext m_context{m_state, m_boxes, m_settings, &m_writers};
};
