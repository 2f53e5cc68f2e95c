/*
 * Asks whether an existing file may be replaced by one from the archive. Both files are shown as
 * blocks of icon, name, type and a detail line of size, modification time and attributes. Each of
 * the five buttons stores its answer through Answered, which closes the dialog. Ask() runs the
 * dialog modally and returns that answer, or Cancel when the dialog is closed any other way.
 */
#include "ui/OverwriteDialog.h"

#include "app/Format.h"
#include "app/NameTables.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <ctime>

std::string OverwriteDetailLine(const OverwriteFileView& file)
{
    // Sizes are cut down to whole KB, so 2047 bytes shows as 1 KB.
    std::string line = FormatCount(static_cast<int64_t>(file.size / 1024)) + " KB  ";
    std::tm local{};
    const std::time_t when = file.modified;
    // If the time cannot be converted or formatted, the date is left out and the line still gives
    // the size and attributes.
    if (localtime_r(&when, &local) != nullptr) {
        char text[128];
        // %c is the locale's date and time; the two trailing spaces separate it from the
        // attributes.
        if (std::strftime(text, sizeof text, "%c  ", &local) > 0)
            line += text;
    }
    return line + AttributeTextLong(file.attributes);
}

namespace {

QMimeType TypeOf(const std::string& name)
{
    // The type comes from the name's extension alone, and no file content is read, so it works for
    // a name taken from the archive too.
    return QMimeDatabase().mimeTypeForFile(QFileInfo(ToQString(name)),
                                           QMimeDatabase::MatchExtension);
}

QWidget* FileBlock(const QString& heading, const OverwriteFileView& file, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(heading, block);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0, 1, 2);

    const QMimeType type = TypeOf(file.name);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    auto* iconLabel = new QLabel(block);
    const int side = block->style()->pixelMetric(QStyle::PM_LargeIconSize);
    iconLabel->setPixmap(icon.pixmap(side, side));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The icon spans the three text rows to its right.
    grid->addWidget(iconLabel, 1, 0, 3, 1);

    const QString lines[] = {ToQString(file.name), type.comment(),
                             ToQString(OverwriteDetailLine(file))};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(lines[i], block);
        // Plain text keeps characters in file names from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Only the name wraps; the type and detail lines stay on one line each.
        label->setWordWrap(i == 0);
        grid->addWidget(label, 1 + i, 1);
    }
    grid->setColumnStretch(1, 1);
    return block;
}

} // namespace

COverwriteMessageBox::COverwriteMessageBox(const QString& message,
                                           const OverwriteFileView& existing,
                                           const OverwriteFileView& archived, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Overwrite Existing File"));
    auto* text = new QLabel(message, this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    struct Choice {
        const char* text;
        Answer answer;
    };
    const Choice choices[] = {{"&Yes", Answer::Yes},
                              {"Yes to &All", Answer::YesToAll},
                              {"&No", Answer::No},
                              {"No &to All", Answer::NoToAll},
                              {"Cancel", Answer::Cancel}};
    for (const Choice& choice : choices) {
        QPushButton* button = buttons->addButton(QString::fromUtf8(choice.text),
                                                 QDialogButtonBox::ActionRole);
        const Answer answer = choice.answer;
        // Each button's lambda captures its own answer by value.
        connect(button, &QPushButton::clicked, this, [this, answer] { Answered(answer); });
        // Yes is the default button, so Enter answers Yes.
        if (answer == Answer::Yes)
            button->setDefault(true);
    }
    buttons->setCenterButtons(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addWidget(FileBlock(QStringLiteral("Replace:"), existing, this));
    layout->addSpacing(6);
    layout->addWidget(FileBlock(QStringLiteral("With:"), archived, this));
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);
    ReplacePlaceholdersIn(*this);
}

COverwriteMessageBox::Answer COverwriteMessageBox::Ask()
{
    // Preset to Cancel because Escape or the title bar's close button rejects without calling
    // Answered, and that must read as Cancel.
    m_answer = Answer::Cancel;
    exec();
    return m_answer;
}

void COverwriteMessageBox::Answered(Answer answer)
{
    m_answer = answer;
    if (answer == Answer::Cancel)
        reject();
    else
        accept();
}
