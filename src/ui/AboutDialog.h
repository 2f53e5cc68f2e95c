#pragma once
// "About <%ProductTM%>": the product name with its version, the credits line
// and the copyright text, in bold, read-only.

#include <QDialog>
#include <QString>

#include <string>

class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    QString Text() const;

private:
    QString m_text;
};

// The about text: "<product>® <version>", two line breaks, the credits line
// (which ends in its own line break) and `copyright` (may be empty).
std::string AboutText(const std::string& copyright);
