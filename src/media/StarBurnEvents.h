#pragma once
// The Internal writer's callback: what the disc libraries report while an
// image is built, written or a disc erased becomes log lines (by callback
// reason) and window messages. The window may be absent.

#include "media/DiscProgress.h"
#include "platform/DiscDrive.h"

#include <cstdint>
#include <string>

class CStarBurnEvents final : public IDiscDriveEvents {
public:
    enum class Task { Writing, Erasing };
    CStarBurnEvents(IDiscProgress* window, Task task) : m_window(window), m_task(task) {}

    // The image being built (reasons 0, 1, 4 and 5 of the writer's log);
    // the overrides below are reasons 6 to 9 and 12 with 13.
    void AddingName(const std::string& name);
    void RemovingName(const std::string& name);
    void AnalyzeBegin();
    void AnalyzeEnd(uint64_t bytes);

    void OnFillBufferBegin(uint64_t bufferBytes, int timeoutMs) override;
    void OnFillBufferEnd() override;
    bool OnProgress(const DiscProgressState& state) override;
    void OnFinishBegin() override;
    void OnFinishEnd() override;

private:
    IDiscProgress* m_window;
    Task m_task;
};
