// The report window: the lines as shown, Save with its file dialog and
// replacing, and printing with the page layout, counted by poppler.

#include "engine/run/Report.h"
#include "job/QuorvalenDoc.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/UiTest.h"
#include "ui/ReportPrinter.h"
#include "ui/ReportWindow.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTreeView>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Replaces the report with numbered lines "line N\tcolumn" starting at 1, so a page's first line
// tells where the page break fell; zero lines leaves the report empty.
void FillReport(CQuorvalenDoc& doc, int lines)
{
    doc.ReportLines.clear();
    for (int i = 1; i <= lines; ++i)
        doc.ReportLines.push_back("line " + std::to_string(i) + "\tcolumn");
}

// Reads the page count from pdfinfo's "Pages:" field; returns -1 when pdfinfo fails or prints no
// such field, and stops the whole run if pdfinfo is not installed.
int PdfPages(const fs::path& pdf)
{
    if (!HaveProgram("pdfinfo"))
        qFatal("pdfinfo (poppler-utils) is missing: run tools/install-deps");
    const ProcessResult info = RunProcess({"pdfinfo", pdf.string()});
    const size_t at = info.output.find("Pages:");
    if (info.exitCode != 0 || at == std::string::npos)
        return -1;
    // Skips the six characters of "Pages:"; atoi passes over the following spaces and stops at the
    // end of the number.
    return std::atoi(info.output.c_str() + at + 6);
}

// Extracts one page's text to standard output ("-"), with the first and last page both set to
// `page`; -layout keeps each line's text and column together, which the "line N " searches with a
// trailing space rely on.
std::string PdfPageText(const fs::path& pdf, int page)
{
    const std::string number = std::to_string(page);
    return RunProcess({"pdftotext", "-layout", "-f", number, "-l", number, pdf.string(), "-"})
        .output;
}

} // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void titleFollowsTheRun_data()
    {
        QTest::addColumn<int>("titleId");
        QTest::addColumn<QString>("title");
        QTest::newRow("backup") << kBackupReportTitle << "Backup Report";
        QTest::newRow("restore") << kRestoreReportTitle << "Restore Report";
        QTest::newRow("calculate") << kCalculateReportTitle << "Calculate Report";
        // A verify run and a document with no run yet both fall back to the backup title.
        QTest::newRow("verify") << kVerifyReportTitle << "Backup Report";
        QTest::newRow("none yet") << 0 << "Backup Report";
    }
    void titleFollowsTheRun()
    {
        QFETCH(int, titleId);
        QFETCH(QString, title);
        CQuorvalenDoc doc;
        doc.ReportTitleId = titleId;
        CReportWindow window(doc);
        QCOMPARE(window.windowTitle(), title);
    }

    // Each tab becomes exactly four spaces rather than advancing to a tab stop: "a.txt\tRA\t1,024"
    // shows as "a.txt    RA    1,024".
    void showsTabsAsFourSpacesInAFixedFont()
    {
        CQuorvalenDoc doc;
        doc.ReportLines = {"Folder: /home/ann", "a.txt\tRA\t1,024"};
        CReportWindow window(doc);
        QAbstractItemModel* model = window.List()->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Report"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("a.txt    RA    1,024"));
        QVERIFY(QFontInfo(window.List()->font()).fixedPitch());
        QCOMPARE(window.List()->font().pointSize(), 10);
        // Resizing keeps the list filling the window.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.List()->size();
        window.resize(window.size() + QSize(200, 150));
        // QTRY_COMPARE keeps handling events until the layout has caught up with the resize.
        QTRY_COMPARE(window.List()->size(), before + QSize(200, 150));
    }

    // Save through its dialog: the default extension, the lines with CR LF
    // and their tabs; saving again replaces the file instead of extending it.
    void saveWritesTheReportAndReplacesAnOldOne()
    {
        TempDir dir;
        CQuorvalenDoc doc;
        doc.ReportLines = {"Quorvalen Version: 1.0", "a.txt\t1,024"};
        CReportWindow window(doc);
        window.SetSaveFolder(QString::fromStdString(dir.str()));
        // The file dialog is given "night" with no extension; the expected night.txt below shows
        // that the default .txt is added.
        ModalAnswer choose([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->directory().absolutePath(), QString::fromStdString(dir.str()));
            QVERIFY(dialog->nameFilters().contains(QStringLiteral("Text Files (*.txt)")));
            dialog->selectFile(QString::fromStdString((dir / "night").string()));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.Save();
        QVERIFY(choose.Answered());
        QCOMPARE(ReadFile(dir / "night.txt"), std::string("Quorvalen Version: 1.0\r\na.txt\t1,024\r\n"));

        doc.ReportLines = {"second"};
        QVERIFY(window.SaveTo(QString::fromStdString((dir / "night.txt").string())));
        QCOMPARE(ReadFile(dir / "night.txt"), std::string("second\r\n"));
        // Nothing but the report is left in the folder.
        QCOMPARE(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1L);
        // A folder that does not exist: refused, nothing written.
        ModalAnswer error([](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box != nullptr);
            QVERIFY2(box->text().startsWith(QStringLiteral("Unable to write the report file ")) &&
                         box->text().contains(QStringLiteral("/none/x.txt: ")),
                     qPrintable(box->text()));
            box->accept();
        });
        // The message must name the attempted path followed by ": " and further text, and SaveTo
        // returns false.
        QVERIFY(!window.SaveTo(QString::fromStdString((dir / "none/x.txt").string())));
        QVERIFY(error.Answered());
        // The missing folder is not created by the failed save.
        QVERIFY(!fs::exists(dir / "none"));
    }

    // lines ÷ lines per page + 1 pages, each with the title, the page's lines
    // and the footer; a report of exactly two pages of lines prints three.
    void printsPagesAsTheLayoutSays()
    {
        TempDir dir;
        CQuorvalenDoc doc;
        doc.ReportTitleId = kBackupReportTitle;
        doc.ReportJobName = "Nightly";
        doc.ReportTime = JobDate::FromParts(2024, 3, 9, 21, 30, 0);
        CReportWindow window(doc);

        // The probe uses the same high-resolution A4 PDF setup as the cases below, so its line
        // count applies to them.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setPageSize(QPageSize(QPageSize::A4));
        probe.setOutputFileName(QString::fromStdString((dir / "probe.pdf").string()));
        const int perPage = ReportPrinter(PrintedDocument{{}, {}, {}, {}, ReportFont(10), true})
                                .LinesPerPage(probe);
        // 10-point lines on A4 with an inch and a half of margins and title.
        QVERIFY2(perPage > 50 && perPage < 75, qPrintable(QString::number(perPage)));

        const struct {
            int lines;
            int pages;
        } cases[] = {{0, 1}, {perPage - 1, 1}, {perPage, 2}, {2 * perPage, 3}};
        for (const auto& c : cases) {
            FillReport(doc, c.lines);
            const fs::path pdf = dir / ("r" + std::to_string(c.lines) + ".pdf");
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            QVERIFY(window.PrintTo(printer));
            QCOMPARE(PdfPages(pdf), c.pages);
        }
        // This reuses the PDF written by the 2P case above.
        const fs::path pdf = dir / ("r" + std::to_string(2 * perPage) + ".pdf");
        const std::string first = PdfPageText(pdf, 1);
        QVERIFY2(first.find("Quorvalen Backup Report") != std::string::npos, first.c_str());
        QVERIFY2(first.find("line 1 ") != std::string::npos, first.c_str());
        QVERIFY(first.find("Nightly") != std::string::npos);
        QVERIFY2(first.find("21:30") != std::string::npos, first.c_str());
        const std::string second = PdfPageText(pdf, 2);
        QVERIFY2(second.find("line " + std::to_string(perPage + 1) + " ") != std::string::npos,
                 second.c_str());
        QVERIFY(second.find("line " + std::to_string(perPage) + " ") == std::string::npos);
        const std::string third = PdfPageText(pdf, 3);
        // The third page has no report lines, only the title and the footer with page number 3,
        // which may be followed by a space or by the end of the line.
        QVERIFY2(third.find("line ") == std::string::npos, third.c_str());
        QVERIFY(third.find("Quorvalen Backup Report") != std::string::npos);
        QVERIFY(third.find(" 3 ") != std::string::npos || third.find(" 3\n") != std::string::npos);
    }
};

QV_UI_TEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
