#pragma once
// "Overwrite Existing File": asked by a restore for a file that is already
// there. Shows why (the file exists, is read-only, or is hidden or system),
// the existing file under "Replace:" and the archived one under "With:",
// each as its name, its type and a line of size, time and attributes.
// Answers Yes, Yes to All, No, No to All or Cancel.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <ctime>
#include <string>

struct OverwriteFileView {
    std::string name;
    uint64_t size = 0;
    std::time_t modified = 0;
    uint32_t attributes = 0;
};

// The third line of a file: "<KB> KB  <date and time>  <attributes>", the
// size in whole kilobytes (1,023 bytes are 0 KB).
std::string OverwriteDetailLine(const OverwriteFileView& file);

class COverwriteMessageBox final : public QDialog {
    Q_OBJECT
public:
    enum class Answer { Yes, YesToAll, No, NoToAll, Cancel };

    COverwriteMessageBox(const QString& message, const OverwriteFileView& existing,
                         const OverwriteFileView& archived, QWidget* parent = nullptr);

    Answer Ask();
    Answer LastAnswer() const { return m_answer; }

private:
    void Answered(Answer answer);

    Answer m_answer = Answer::Cancel;
};
