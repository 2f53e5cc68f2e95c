/*
 * Converts texts between the core's UTF-8 std::string and QString, and replaces the product
 * placeholders in single strings and in every text-bearing child of a window.
 */
#include "ui/UiText.h"

#include "app/StringTable.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

QString ToQString(const std::string& text)
{
    // The size is passed explicitly, so the whole string converts and not just the part before a
    // null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString StringId(int id)
{
    return ToQString(LoadStringId(id));
}

QString ShownText(const QString& text)
{
    // Without a "<%" marker the text is returned as it is, with no UTF-8 round trip.
    if (!text.contains(QLatin1String("<%")))
        return text;
    return ToQString(ReplaceProductPlaceholders(ToStdString(text)));
}

namespace {

// Generic over the widget type through member-function pointers. The setter runs only when the
// text actually changes.
template <typename Widget, typename Getter, typename Setter>
void ReplaceAll(QWidget& window, Getter get, Setter set)
{
    for (Widget* widget : window.findChildren<Widget*>()) {
        const QString text = (widget->*get)();
        const QString shown = ShownText(text);
        if (shown != text)
            (widget->*set)(shown);
    }
}

} // namespace

void ReplacePlaceholdersIn(QWidget& window)
{
    window.setWindowTitle(ShownText(window.windowTitle()));
    ReplaceAll<QLabel>(window, &QLabel::text, &QLabel::setText);
    ReplaceAll<QAbstractButton>(window, &QAbstractButton::text, &QAbstractButton::setText);
    ReplaceAll<QGroupBox>(window, &QGroupBox::title, &QGroupBox::setTitle);
    ReplaceAll<QLineEdit>(window, &QLineEdit::placeholderText, &QLineEdit::setPlaceholderText);
    // Tab captions are kept per index, so they are handled in their own loop.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, ShownText(tabs->tabText(i)));
    }
}
