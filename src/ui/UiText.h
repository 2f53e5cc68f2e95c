#pragma once
// Texts between the core and the windows: the core keeps UTF-8 in
// std::string, Qt keeps QString; every text a window shows has the product
// placeholders ("<%Product%>", "<%ProductTM%>") replaced.

#include <QString>

#include <string>

class QWidget;

// UTF-8 to QString and back.
QString ToQString(const std::string& text);
std::string ToStdString(const QString& text);

// The numbered text `id` of the string table, placeholders replaced.
QString StringId(int id);

// `text` with the product placeholders replaced.
QString ShownText(const QString& text);

// Replaces the placeholders in the window title of `window` and in the texts
// of every label, button, check box, group box, line edit placeholder and
// tab caption inside it. Every dialog calls it once its controls exist.
void ReplacePlaceholdersIn(QWidget& window);
