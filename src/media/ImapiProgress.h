#pragma once
// The System writer's events: what libisoburn reports while a session is
// prepared and written, or a disc erased, becomes log lines and window
// messages. The window may be absent.

#include "media/DiscProgress.h"
#include "platform/DiscDrive.h"

#include <string>

class CIMAPIProgress final : public IDiscDriveEvents {
public:
    enum class Task { Writing, Erasing };
    CIMAPIProgress(IDiscProgress* window, Task task) : m_window(window), m_task(task) {}

    // A file or folder was added to the session (NotifyAddProgress).
    void OnAdded(const std::string& discPath, uint64_t done, uint64_t total) override;
    // Blocks written (NotifyBlockProgress); a stop asked in the window ends
    // the write.
    bool OnProgress(const DiscProgressState& state) override;
    // The drive closes the session (NotifyClosingDisc; libisoburn gives no
    // time estimate, so the phase is announced with 0 seconds).
    void OnFinishBegin() override;

    // The write or the erase ended; `status` is "Success." or the reason.
    void NotifyBurnComplete(bool succeeded, const std::string& status);
    void NotifyEraseComplete(bool succeeded, const std::string& status);

private:
    IDiscProgress* m_window;
    Task m_task;
};
