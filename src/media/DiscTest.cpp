/*
 * Runs the disc writing test. It writes a small text file into the CD burning folder, resolves the
 * burning method for the chosen drive, and makes it the active method while the test lasts. It
 * then prompts for a disc and burns the file through the same PromptForCD and BurnFileToCD a run
 * uses. The local file is removed on every return, and the result names the stage that ended the
 * test.
 */
#include "media/DiscTest.h"

#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/Settings.h"
#include "app/StringTable.h"
#include "media/BurnDispatcher.h"
#include "media/DriveInspection.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int kTestFileNameId = 3339;
constexpr int kTestFileTextId = 3338;

bool WriteTestFile(const std::string& path)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << LoadStringId(kTestFileTextId);
    file.close();
    // After close, the stream's state covers the open, the write and the close, so a folder that
    // cannot take the file gives false.
    return static_cast<bool>(file);
}

// The disc state of the test, cleared however the test ends.
class ActiveMethod {
public:
    ActiveMethod(DiscState& state, int method, const std::string& root) : m_state(state)
    {
        m_state.activeBurnMethod = method;
        m_state.activeBurnRoot = root;
    }
    ~ActiveMethod()
    {
        m_state.activeBurnMethod = 0;
        m_state.activeBurnRoot.clear();
    }
    ActiveMethod(const ActiveMethod&) = delete;
    ActiveMethod& operator=(const ActiveMethod&) = delete;

private:
    DiscState& m_state;
};

} // namespace

std::string DiscTestFileName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    // The stamp, in local time down to the second, fills the 3339 name template, so tests run in
    // different seconds get different file names.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return FormatText(LoadStringId(kTestFileNameId).c_str(), stamp);
}

DiscTestResult TestDiscWriting(DiscContext& disc, const std::string& drive, int method,
                               IDiscProgress* window)
{
    const std::string name = DiscTestFileName(std::time(nullptr));
    const std::string file = JoinPath(disc.settings.cdBurning, name);
    LogMessage("Test CD Writing with Temp File: %s", file.c_str());
    if (!WriteTestFile(file)) {
        // A partly written file is removed before the warning.
        std::remove(file.c_str());
        ShowUserMessage(disc.frontEnd, FormatText(LoadStringId(5171).c_str(), file.c_str()),
                        MB_OK | MB_ICONWARNING, 5171);
        return DiscTestResult::CannotCreateFile;
    }

    const std::string destination = JoinPath(drive, name);
    // 0 means no method applies to this drive; the test then warns with 5296 and returns NoMethod.
    const int inForce = ResolveBurnMethod(disc, destination, method);
    DiscTestResult result = DiscTestResult::NoMethod;
    if (inForce == 0) {
        ShowUserMessageId(disc.frontEnd, 5296, MB_OK | MB_ICONWARNING);
    } else {
        const std::string root = GetDriveRoot(destination);
        // Sets the method and drive root that PromptForCD and BurnFileToCD read, falling back to
        // the drive string when no root is found. They are cleared at the end of this block,
        // before the local file is removed.
        ActiveMethod active(disc.state, inForce, root.empty() ? drive : root);
        DriveInfo info;
        uint64_t usable = 0;
        // Disk 1 with no custom message and a split size of 0, so the prompt never runs its split
        // check.
        if (!PromptForCD(disc, 1, 0, destination, 0, info, usable, window))
            result = DiscTestResult::Canceled;
        else if (BurnFileToCD(disc, file, destination, false, window))
            result = DiscTestResult::Written;
        else
            result = DiscTestResult::Failed;
    }
    std::remove(file.c_str());
    return result;
}
