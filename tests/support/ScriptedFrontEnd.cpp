/*
 * Answers the program's questions from queues and scripts a test fills in, and records every
 * question for later checks. Each ask method appends the question to its record list, then takes
 * the front of its queue or falls back to the unattended answer. Progress sinks come from
 * `makeSink` when it is set. Otherwise each is a RecordingProgressSink shared between the front
 * end, which keeps it alive, and a ForwardingSink handed to the run, so the run can destroy its
 * sink and the test can still read what it recorded.
 */
#include "support/ScriptedFrontEnd.h"

#include "app/MessageBox.h"

#include <algorithm>

namespace {

// A sink that hands its calls to a recording sink the front end keeps, so the
// test can look at what a run showed after the run let its sink go.
class ForwardingSink final : public IProgressSink {
public:
    // Holds shared ownership, so the recording sink stays valid whichever of the two owners lets
    // go first.
    explicit ForwardingSink(std::shared_ptr<RecordingProgressSink> target) : m_target(std::move(target)) {}
    bool ProcessInput() override { return m_target->ProcessInput(); }
    void ShowTitle(const std::string& title) override { m_target->ShowTitle(title); }
    void ShowStatus(const std::string& text) override { m_target->ShowStatus(text); }
    void ShowFinished(const std::string& status) override { m_target->ShowFinished(status); }

private:
    std::shared_ptr<RecordingProgressSink> m_target;
};

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

bool RecordingProgressSink::ProcessInput()
{
    ++inputs;
    // Zero never cancels. With 3, the first two calls return false and the third and every later
    // call return true.
    return cancelAfterInputs > 0 && inputs >= cancelAfterInputs;
}

int ScriptedFrontEnd::Asked(const std::string& start) const
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const Message& message) {
        // rfind(start, 0) == 0 is a prefix test, so an empty `start` counts every message.
        return message.text.rfind(start, 0) == 0;
    }));
}

std::vector<std::string> ScriptedFrontEnd::Texts() const
{
    std::vector<std::string> texts;
    for (const Message& message : messages)
        texts.push_back(message.text);
    return texts;
}

int ScriptedFrontEnd::ShowMessageBox(const std::string& text, unsigned type, int helpContext)
{
    if (onShow)
        onShow(text);
    int answer = 0;
    // The longest scripted beginning that fits and still has answers.
    size_t best = 0;
    std::deque<int>* script = nullptr;
    for (auto& [start, answers] : m_script) {
        // The longest scripted prefix wins. With scripts for "Do" and "Do you", the text "Do you
        // want..." takes "Do you" until its answers run out, then "Do". The >= lets an empty
        // prefix match while best is still 0.
        if (!answers.empty() && text.rfind(start, 0) == 0 && start.size() >= best) {
            best = start.size();
            script = &answers;
        }
    }
    if (script) {
        answer = script->front();
        script->pop_front();
    } else if (!m_queue.empty()) {
        answer = m_queue.front();
        m_queue.pop_front();
    } else {
        // A computed answer is recorded below like a scripted one.
        answer = unscripted ? unscripted(text, type) : DefaultAnswer(type);
    }
    messages.push_back({text, type, helpContext, answer});
    return answer;
}

OverwriteAnswer ScriptedFrontEnd::AskOverwrite(const OverwriteQuestion& question)
{
    overwriteQuestions.push_back(question);
    if (overwriteAnswers.empty())
        return OverwriteAnswer::No;
    const OverwriteAnswer answer = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    return answer;
}

PasswordAnswer ScriptedFrontEnd::AskPassword(const PasswordQuestion& question)
{
    passwordQuestions.push_back(question);
    if (passwordAnswers.empty())
        return {question.skipAllowed ? PasswordResult::Skip : PasswordResult::Cancel, {}};
    PasswordAnswer answer = passwordAnswers.front();
    passwordAnswers.pop_front();
    return answer;
}

ShellType ScriptedFrontEnd::ShellTypeOf(const std::string& extension, bool folder)
{
    // Folders all share the key "/" whatever extension is passed; extensions are looked up in
    // lower case, so "ZIP" finds "zip".
    const std::string key = folder ? "/" : LowerAscii(extension);
    shellTypeQuestions.push_back(key);
    const auto found = shellTypes.find(key);
    // The fallback gets the original extension, not the lower-cased key.
    return found != shellTypes.end() ? found->second : DefaultShellType(extension, folder);
}

bool ScriptedFrontEnd::ShowFormatDisc(const std::string& drivePath)
{
    formatDrives.push_back(drivePath);
    if (formatAnswers.empty())
        return false;
    const bool retry = formatAnswers.front();
    formatAnswers.pop_front();
    return retry;
}

std::unique_ptr<IProgressSink> ScriptedFrontEnd::CreateProgressSink(ProgressKind kind)
{
    progressKinds.push_back(kind);
    // Sinks made by makeSink are neither kept nor added to `sinks`.
    if (makeSink)
        return makeSink(kind);
    auto recording = std::make_shared<RecordingProgressSink>();
    m_recordings.push_back(recording);
    sinks.push_back(recording.get());
    // The raw pointer in `sinks` stays valid for the front end's lifetime because m_recordings
    // keeps the shared owner.
    return std::make_unique<ForwardingSink>(recording);
}
