#pragma once
// The one front end of the tests: every question is answered from a script
// and recorded, so a test says what the person answers and checks what the
// program asked.
//
// Message boxes: an answer scripted for the first words of the text
// (Answer) wins, in the order given for those words; then the queue
// (QueueAnswer); then `unscripted`, whose default is the box's default
// button. The other questions take the next queued answer, or the automatic
// answer of an unattended run when their queue is empty (No, Skip or Cancel,
// Cancel), so a failing test cannot hang on a question.

#include "app/FrontEnd.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A progress sink that records what a run shows; `cancelAfterInputs` makes
// the n-th ProcessInput (1-based) and every later one report a cancel.
class RecordingProgressSink final : public IProgressSink {
public:
    bool ProcessInput() override;
    void ShowTitle(const std::string& title) override { titles.push_back(title); }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowFinished(const std::string& status) override { finished.push_back(status); }

    int cancelAfterInputs = 0;
    int inputs = 0;
    std::vector<std::string> titles;
    std::vector<std::string> statuses;
    std::vector<std::string> finished;
};

class ScriptedFrontEnd final : public IFrontEnd {
public:
    struct Message {
        std::string text;
        unsigned type = 0;
        int helpContext = 0;
        int answer = 0;
    };

    // Message boxes.
    void Answer(const std::string& start, int answer) { m_script[start].push_back(answer); }
    void QueueAnswer(int answer) { m_queue.push_back(answer); }
    // How many message boxes began with `start`.
    int Asked(const std::string& start) const;
    // The texts of every message box, in order.
    std::vector<std::string> Texts() const;
    std::vector<Message> messages;
    // Called with each text before it is answered (the user acting meanwhile).
    std::function<void(const std::string&)> onShow;
    // The answer when nothing is scripted or queued; empty: the default button.
    std::function<int(const std::string& text, unsigned type)> unscripted;

    // The overwrite question.
    std::deque<OverwriteAnswer> overwriteAnswers;
    std::vector<OverwriteQuestion> overwriteQuestions;

    // The password question.
    void QueuePassword(const std::string& password) { passwordAnswers.push_back({PasswordResult::Ok, password}); }
    std::deque<PasswordAnswer> passwordAnswers;
    std::vector<PasswordQuestion> passwordQuestions;

    // Shell types: by lower-case extension ("/" for folders); others get the
    // core's default names.
    std::map<std::string, ShellType> shellTypes;
    std::vector<std::string> shellTypeQuestions;

    // The Format disc dialog: true answers Retry.
    std::deque<bool> formatAnswers;
    std::vector<std::string> formatDrives;

    // Progress windows: made by `makeSink` when set, else a recording sink
    // kept alive in `sinks` (the last one is the latest run's).
    std::function<std::unique_ptr<IProgressSink>(ProgressKind)> makeSink;
    std::vector<ProgressKind> progressKinds;
    std::vector<RecordingProgressSink*> sinks;

    int ShowMessageBox(const std::string& text, unsigned type, int helpContext) override;
    OverwriteAnswer AskOverwrite(const OverwriteQuestion& question) override;
    PasswordAnswer AskPassword(const PasswordQuestion& question) override;
    ShellType ShellTypeOf(const std::string& extension, bool folder) override;
    bool ShowFormatDisc(const std::string& drivePath) override;
    std::unique_ptr<IProgressSink> CreateProgressSink(ProgressKind kind) override;

private:
    std::map<std::string, std::deque<int>> m_script;
    std::deque<int> m_queue;
    std::vector<std::shared_ptr<RecordingProgressSink>> m_recordings;
};
