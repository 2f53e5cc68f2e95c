// The product placeholders are replaced in every text a window shows.

#include "support/UiTest.h"
#include "ui/UiText.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

class UiTextTest : public QObject {
    Q_OBJECT
private slots:
    // Builds one widget for each place a caption can sit: window title, label, button, check box,
    // group box title, line-edit placeholder and tab text.
    void replacesEveryCaption()
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("<%Product%> - Select Wizard or Explorer"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QStringLiteral("About <%ProductTM%>"));
        auto* button = new QPushButton(QStringLiteral("Run <%Product%> with &Wizard interface"));
        // This text has no placeholder and must come out unchanged.
        auto* check = new QCheckBox(QStringLiteral("Plain text"));
        auto* group = new QGroupBox(QStringLiteral("<%Product%> options"));
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("<%Product%> job"));
        auto* tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("<%ProductTM%> Mail"));
        // The casts give the initializer list a single element type.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(check), static_cast<QWidget*>(group),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(tabs)})
            layout->addWidget(w);

        // The call is made only on the dialog, so the checks below show that it reaches every
        // child widget.
        ReplacePlaceholdersIn(dialog);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvalen - Select Wizard or Explorer"));
        // The TM placeholder gains U+00AE after the name; the plain placeholder gets no mark.
        QCOMPARE(label->text(), QString::fromUtf8("About Quorvalen\u00AE"));
        // The mnemonic ampersand stays where it was.
        QCOMPARE(button->text(), QStringLiteral("Run Quorvalen with &Wizard interface"));
        QCOMPARE(check->text(), QStringLiteral("Plain text"));
        QCOMPARE(group->title(), QStringLiteral("Quorvalen options"));
        QCOMPARE(edit->placeholderText(), QStringLiteral("Quorvalen job"));
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("Quorvalen\u00AE Mail"));
    }

    void convertsUtf8BothWays()
    {
        // Contains multi-byte UTF-8 sequences, so a byte-wise conversion would not survive the
        // round trip.
        const std::string text = "Fotos/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.jpg";
        QCOMPARE(ToStdString(ToQString(text)), text);
        // QString size counts UTF-16 units, not bytes: the 22 bytes become 16 units.
        QCOMPARE(ToQString(text).size(), qsizetype(16));
    }
};

QV_UI_TEST_MAIN(UiTextTest)
#include "UiTextTest.moc"
