// PromptForCD and PromptForFile: asking for a disc or disk and waiting for it.

#include "media/DriveInspection.h"

#include "platform/FileAttributes.h"
#include "app/FrontEnd.h"
#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/StringTable.h"
#include "media/BurnDispatcher.h"
#include "media/DiscWriters.h"
#include "media/ImapiWriter.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr uint64_t kMinimumReserve = 20971520; // 20 MiB
// Between two looks at a drive that is not ready yet. The window stays
// alive through the pump; the pause keeps an unattended wait from spinning.
constexpr auto kPollPause = std::chrono::milliseconds(100);

// Falls back to the path itself when GetDriveRoot finds no root, so the result is empty only for
// an empty path.
std::string RootOf(const std::string& path)
{
    std::string root = GetDriveRoot(path);
    return root.empty() ? path : root;
}

// The text of the first prompt: `messageId`, else disk `diskNumber`, else
// the last disk of a set.
std::string PromptText(int diskNumber, int messageId)
{
    if (messageId != 0)
        return LoadStringId(messageId);
    if (diskNumber >= 1)
        return FormatText(LoadStringId(5293).c_str(), diskNumber);
    return LoadStringId(3321);
}

// Makes the same choice as PromptText, so the help id matches the text shown.
int PromptHelpId(int diskNumber, int messageId)
{
    if (messageId != 0)
        return messageId;
    return diskNumber >= 1 ? 5293 : 3321;
}

// 5140: true when the user confirms the cancel.
bool ConfirmCancel(IFrontEnd& frontEnd)
{
    return ShowUserMessageId(frontEnd, 5140, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Whether the file `path` is on the disc already, asked of the engine that
// writes it (its files are where that engine puts them) or of the file
// system.
bool FileOnMedium(DiscContext& disc, const std::string& path)
{
    // The engines are asked only when the writers are started and the path lies on the drive being
    // burned. Any other drive, or a method other than Internal or System, falls back to the file
    // system check.
    const bool engines = disc.writers && disc.writers->Started() &&
                         RootOf(path) == disc.state.activeBurnRoot;
    if (engines && disc.state.activeBurnMethod == kBurnInternal) {
        CStarBurnGrabber& grabber = disc.writers->Internal();
        return grabber.SetDiskFromPath(path) && grabber.DiscHoldsFile(FileNameOf(path));
    }
    if (engines && disc.state.activeBurnMethod == kBurnSystem)
        return IMAPIFileExists(path);
    return IsRegularFile(path);
}

// The reserve that must stay free on the disc.
uint64_t RequiredReserve(const ProgramSettings& settings, int blockSize)
{
    // The reserve is the largest of the block size (a negative one counts as 0), 20 MiB, and the
    // configured extra bytes raised to at least kMinimumCDExtraBytes.
    uint64_t reserve = std::max<uint64_t>(static_cast<uint64_t>(std::max(blockSize, 0)),
                                          kMinimumReserve);
    const int64_t extra = std::max<int64_t>(settings.cdExtraBytes, kMinimumCDExtraBytes);
    return std::max<uint64_t>(reserve, static_cast<uint64_t>(extra));
}

// Accept goes to the next check and ends the prompt after the last one. Cancel ends it with false.
// Again restarts the round from the method check, without repeating the first prompt.
enum class Step { Accept, Cancel, Again };

// One prompt for one disc. The fields are fixed at construction and Run drives the checks in a
// loop. Of the disc state, only the active method and the wait start are changed here, besides any
// erase.
class DiscPrompt {
public:
    DiscPrompt(DiscContext& disc, int diskNumber, int messageId, const std::string& path,
               uint64_t splitSize, IDiscProgress* progress)
        : m_disc(disc), m_diskNumber(diskNumber), m_messageId(messageId), m_path(path),
          m_root(RootOf(path)), m_splitSize(splitSize), m_progress(progress)
    {
    }

    // True once a disc passes every check within one round, leaving that round's drive info and
    // usable bytes in the outputs; false when any step cancels.
    bool Run(DriveInfo& info, uint64_t& usable);

private:
    Step FirstPrompt();
    Step CheckMethod();
    Step OfferErase();
    bool ReadDisc(DriveInfo& info);
    Step CheckSpace(const DriveInfo& info, uint64_t& usable);
    Step CheckExistingFile();
    Step ExplainFailure(const DriveInfo& info);
    // A question answered OK goes on; anything else asks 5140.
    Step OkOrConfirmCancel(int answer, Step onOk, Step onNoCancel);

    DiscContext& m_disc;
    int m_diskNumber;
    int m_messageId;
    std::string m_path;
    std::string m_root;
    // What one piece of a split set needs on the disc. It is compared with free bytes only for
    // disks after the first.
    uint64_t m_splitSize;
    IDiscProgress* m_progress;
};

Step DiscPrompt::OkOrConfirmCancel(int answer, Step onOk, Step onNoCancel)
{
    if (answer == IDOK)
        return onOk;
    // A declined confirmation returns `onNoCancel`, so each caller decides whether that repeats
    // the round or goes on.
    return ConfirmCancel(m_disc.frontEnd) ? Step::Cancel : onNoCancel;
}

Step DiscPrompt::FirstPrompt()
{
    // With warnings off, no question is asked and the prompt goes straight to the checks.
    if (!g_bShowWarnings)
        return Step::Accept;
    const int answer = ShowUserMessage(m_disc.frontEnd, PromptText(m_diskNumber, m_messageId),
                                       MB_OKCANCEL | MB_ICONINFORMATION,
                                       PromptHelpId(m_diskNumber, m_messageId));
    // Any answer short of a confirmed cancel moves on to the checks.
    return OkOrConfirmCancel(answer, Step::Accept, Step::Accept);
}

// A System method that cannot write this disc gives way to Internal when
// the user left the choice to the program.
Step DiscPrompt::CheckMethod()
{
    if (m_disc.state.activeBurnMethod != kBurnSystem || !IsUnsupportedIMAPI(m_path))
        return Step::Accept;
    // An explicitly chosen method is kept. The user is told (or the log is) that this disc cannot
    // be written that way, and the prompt ends.
    if (m_disc.settings.cdMethod != kBurnDefault) {
        if (g_bShowWarnings)
            ShowUserMessageId(m_disc.frontEnd, 5149, MB_OK | MB_ICONWARNING);
        else
            LogText(LoadStringId(5149));
        return Step::Cancel;
    }
    // The switch stays in the run's disc state, so the later write and FileOnMedium both use the
    // Internal engine.
    m_disc.state.activeBurnMethod = kBurnInternal;
    LogMessage("PromptForCD: Changing CD Burning Method to Internal");
    return Step::Accept;
}

Step DiscPrompt::OfferErase()
{
    // Asked only when warnings are shown and the engine reports an erasable disc. No keeps the
    // disc as it is.
    if (!g_bShowWarnings || !IsDiscErasable(m_disc, m_path))
        return Step::Accept;
    const int answer = ShowUserMessageId(m_disc.frontEnd, 5141, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return Step::Accept;
    if (answer == IDYES) {
        if (EraseDisc(m_disc, m_path, m_progress))
            return Step::Accept;
        // After a failed erase, Yes to 5142 goes on with the disc as it is. No to 5142, or Cancel
        // to 5141, asks for confirmation, and a declined confirmation also goes on.
        if (ShowUserMessageId(m_disc.frontEnd, 5142, MB_YESNO | MB_ICONWARNING) == IDYES)
            return Step::Accept;
    }
    return ConfirmCancel(m_disc.frontEnd) ? Step::Cancel : Step::Accept;
}

bool DiscPrompt::ReadDisc(DriveInfo& info)
{
    LogMessage("PromptForCD: Drive Type %s", DriveTypeName(GetEffectiveDriveType(m_root)).c_str());
    // The wait clock starts before the first read, so DiscWaitOver and DiscWaitPercent measure
    // from here.
    StartDiscWait(m_disc.state);
    // Reset before each read, so nothing from a failed attempt stays in the output.
    info = DriveInfo{};
    if (GetDriveInfo(m_disc, m_root, info, true))
        return true;

    // Not readable yet: a disc just inserted needs its time.
    if (m_progress)
        m_progress->SetStatusId(3327);
    const int pause = m_disc.settings.cdPause;
    // Polls until the cdPause wait is over, the drive answers, or the user stops through the
    // window. Without a window, only the wait or the drive can end it.
    while (!DiscWaitOver(m_disc.state, pause)) {
        info = DriveInfo{};
        if (GetDriveInfo(m_disc, m_root, info, false))
            break;
        if (m_progress) {
            m_progress->SetPercent(DiscWaitPercent(m_disc.state, pause));
            if (m_progress->Pump())
                break;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    if (m_progress)
        m_progress->SetPercent(0);
    // One last read decides the result however the loop ended, a user stop included.
    info = DriveInfo{};
    return GetDriveInfo(m_disc, m_root, info, true);
}

Step DiscPrompt::CheckSpace(const DriveInfo& info, uint64_t& usable)
{
    LogMessage("PromptForCD: GetDriveInfo succeded %s",
               FormatSize(static_cast<int64_t>(info.freeBytes)).c_str());
    usable = 0;
    const uint64_t reserve = RequiredReserve(m_disc.settings, info.blockSize);
    // Equal counts as too little: free bytes must exceed the reserve, so `usable` is at least 1.
    // For example, 700 MiB free and a 20 MiB reserve leave 680 MiB usable.
    if (info.freeBytes <= reserve) {
        LogMessage("PromptForCD: Removable drive lacks space: Free %s Min Free %s",
                   FormatSize(static_cast<int64_t>(info.freeBytes)).c_str(),
                   FormatSize(static_cast<int64_t>(reserve)).c_str());
        if (!g_bShowWarnings) {
            LogMessage("  ShowWarnings = FALSE, canceling automatically.");
            return Step::Cancel;
        }
        // 5170 is the one question shown without a log line.
        const int answer = m_disc.frontEnd.ShowMessageBox(
            ReplaceProductPlaceholders(LoadStringId(5170)), MB_OKCANCEL | MB_ICONWARNING,
            kMessageHelpBase + 5170);
        // OK means another disc is in the drive, so the round starts over with a fresh read; a
        // declined cancel does the same.
        return OkOrConfirmCancel(answer, Step::Again, Step::Again);
    }
    usable = info.freeBytes - reserve;
    // Checked only from disk 2 on, and against raw free bytes, not the usable bytes left after the
    // reserve.
    if (m_diskNumber <= 1 || info.freeBytes >= m_splitSize)
        return Step::Accept;
    LogMessage("PromptForCD: Disk %d, SplitSize %s FreeBytes %s", m_diskNumber,
               FormatSize(static_cast<int64_t>(m_splitSize)).c_str(),
               FormatSize(static_cast<int64_t>(info.freeBytes)).c_str());
    // With warnings off, a disc too small for a split piece ends the prompt.
    if (!g_bShowWarnings)
        return Step::Cancel;
    const int answer = ShowUserMessage(m_disc.frontEnd, PromptText(m_diskNumber, m_messageId),
                                       MB_OKCANCEL | MB_ICONINFORMATION, 5300);
    // The disk prompt is shown again with help 5300. OK takes this disc anyway, while a declined
    // cancel reads the drive again.
    return OkOrConfirmCancel(answer, Step::Accept, Step::Again);
}

Step DiscPrompt::CheckExistingFile()
{
    // A file of the same name already on the disc: Yes goes on with this disc, and Cancel needs
    // confirmation.
    if (!FileOnMedium(m_disc, m_path))
        return Step::Accept;
    LogMessage("PromptForCD: File exists on the CD or DVD: ");
    if (!g_bShowWarnings) {
        LogMessage("  ShowWarnings = FALSE, canceling automatically.");
        return Step::Cancel;
    }
    const int answer = ShowUserMessageId(m_disc.frontEnd, 5295, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
        return Step::Accept;
    if (answer == IDNO)
        return Step::Again; // another disc may be inserted
    return ConfirmCancel(m_disc.frontEnd) ? Step::Cancel : Step::Again;
}

Step DiscPrompt::ExplainFailure(const DriveInfo& info)
{
    LogMessage("PromptForCD: GetDriveInfo Failed");
    // 5296 ends the prompt at once, shown or logged, with no retry.
    if (info.errorId == 5296) {
        if (g_bShowWarnings)
            ShowUserMessageId(m_disc.frontEnd, 5296, MB_OK | MB_ICONWARNING);
        else
            LogText(LoadStringId(5296));
        return Step::Cancel;
    }
    // 5297 and 5298 can be retried: OK reads the drive again. With warnings off the text is logged
    // and the prompt ends.
    if (info.errorId == 5297 || info.errorId == 5298) {
        if (!g_bShowWarnings) {
            LogText(LoadStringId(info.errorId));
            return Step::Cancel;
        }
        const int answer = ShowUserMessageId(m_disc.frontEnd, info.errorId, MB_OKCANCEL | MB_ICONWARNING);
        return OkOrConfirmCancel(answer, Step::Again, Step::Again);
    }
    // Any other failure repeats the disk prompt without the custom message id, so it names the
    // disk number or the last disk.
    const std::string text = PromptText(m_diskNumber, 0);
    if (!g_bShowWarnings) {
        LogText(text);
        return Step::Cancel;
    }
    const int answer = ShowUserMessage(m_disc.frontEnd, text, MB_OKCANCEL | MB_ICONINFORMATION, 5293);
    const Step next = OkOrConfirmCancel(answer, Step::Again, Step::Again);
    if (next == Step::Again)
        StartDiscWait(m_disc.state);
    return next;
}

bool DiscPrompt::Run(DriveInfo& info, uint64_t& usable)
{
    LogMessage("PromptForCD: %s", m_path.c_str());
    usable = 0;
    // The first prompt runs once; the loop repeats only the checks after it.
    Step step = FirstPrompt();
    while (step != Step::Cancel) {
        step = CheckMethod();
        if (step == Step::Cancel)
            break;
        step = OfferErase();
        if (step == Step::Cancel)
            break;
        // A disc that cannot be read skips the space and file checks. The step returned for the
        // failure decides whether the round repeats.
        if (!ReadDisc(info)) {
            step = ExplainFailure(info);
            continue;
        }
        step = CheckSpace(info, usable);
        if (step != Step::Accept)
            continue;
        step = CheckExistingFile();
        if (step == Step::Accept)
            return true;
    }
    LogMessage("PromptForCD: User canceled");
    return false;
}

} // namespace

// The prompt object lives only for this call; only changes to the disc state, and any erase,
// outlast it.
bool PromptForCD(DiscContext& disc, int diskNumber, int messageId, const std::string& path,
                 uint64_t splitSize, DriveInfo& info, uint64_t& usable, IDiscProgress* progress)
{
    DiscPrompt prompt(disc, diskNumber, messageId, path, splitSize, progress);
    return prompt.Run(info, usable);
}

bool PromptForFile(DiscContext& disc, const std::string& path)
{
    LogMessage("PromptForFile: %s", path.c_str());
    // A file that is already there needs no prompt. A missing file on a drive that is neither
    // removable nor CD-ROM fails at once without asking.
    if (IsRegularFile(path))
        return true;
    const int type = GetEffectiveDriveType(path);
    if (type != kDriveRemovable && type != kDriveCdRom)
        return false;

    // The 5301 text with the path filled in. For a CD-ROM it gains the 3344 hint once, after the
    // first wait that does not find the file.
    std::string text = FormatText(LoadStringId(5301).c_str(), path.c_str());
    bool hintAdded = false;
    while (true) {
        // With warnings off, no question is asked and the drive is checked in a single pass before
        // giving up. With them on, Cancel ends only after confirmation, and a declined one checks
        // again.
        if (g_bShowWarnings &&
            ShowUserMessage(disc.frontEnd, text, MB_OKCANCEL | MB_ICONINFORMATION, 5301) != IDOK &&
            ConfirmCancel(disc.frontEnd))
            return false;
        StartDiscWait(disc.state);
        // A CD-ROM is polled once a second until the cdPause wait is over; a removable disk is
        // looked at once per answer.
        if (type == kDriveCdRom) {
            LogMessage("Checking CD: %s", path.c_str());
            while (true) {
                if (IsRegularFile(path))
                    return true;
                LogMessage("  File '%s' is not on the CD", path.c_str());
                if (DiscWaitOver(disc.state, disc.settings.cdPause))
                    break;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            if (!hintAdded) {
                text += LoadStringId(3344);
                hintAdded = true;
            }
        } else if (IsRegularFile(path)) {
            return true;
        }
        // With warnings on, the loop goes back to the prompt, which for a CD-ROM now carries the
        // hint.
        if (!g_bShowWarnings)
            return false;
    }
}
