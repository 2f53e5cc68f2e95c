// The restore browser's file list: a virtual list whose rows are the
// entries (no widget per row), in the explorer's columns.
#include "ArchiveFixtures.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "job/QuorvalenDoc.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "support/UiTest.h"
#include "ui/browser/ZipFileListCtrl.h"
#include "ui/browser/ZipFileListModel.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "zip/ZipFileInfo.h"

#include <QHeaderView>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

class ZipFileListTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ResetRunMode();
        m_dir = std::make_unique<TempDir>();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir->path() / "log.txt").string());
    }
    void cleanup()
    {
        SetLogPath({});
        ResetRunMode();
        m_dir.reset();
    }

    // 5,000 numbered files spread over 7 folders. When the tree loads, it adds one entry for each
    // of those folders, which is why both the document and the list hold 5,007 entries.
    void rowsAreTheEntriesWithoutAWidgetEach()
    {
        const fs::path archive = *m_dir / "many.zip";
        std::string error;
        QVERIFY2(WriteNumberedArchive(archive, 5000, &error), error.c_str());
        TestRun test;
        CQuorvalenDoc doc;
        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(test.run, doc, archive.string()));

        CZipFileListCtrl list;
        list.resize(600, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Child widgets are counted before filling. The comparison after filling then shows that
        // 5,007 rows added no widget at all.
        const qsizetype widgetsBefore = list.findChildren<QWidget*>().size();
        list.FillListFromZipFile(doc);
        // Lets queued view updates run first, so any widget they would create is included in the
        // second count.
        QCoreApplication::processEvents();
        QCOMPARE(list.Model()->rowCount(), doc.ZipContents.GetSize());
        QCOMPARE(list.Model()->rowCount(), 5000 + 7);
        QCOMPARE(list.findChildren<QWidget*>().size(), widgetsBefore);
        const std::string log = ReadFile(m_dir->path() / "log.txt");
        // The list logs its item count when it fills, and the test reads that line back from the
        // temporary log.
        QVERIFY(log.find("    CZipFileListCtrl::FillListFromZipFile LVS_OWNERDATA Items: 5007") != std::string::npos);

        // One folder's entries only, then every entry again.
        list.ShowFolder(std::string("d03"));
        // Only entries whose m_strFolder is d03 remain. The first row's folder confirms the
        // filter, and 714 is how many entries the fixture puts under d03.
        QCOMPARE(list.Model()->rowCount(), 714);
        QCOMPARE(list.Model()->EntryAt(0)->m_strFolder, std::string("d03"));
        // std::nullopt removes the folder filter, so every entry is a row again.
        list.ShowFolder(std::nullopt);
        QCOMPARE(list.Model()->rowCount(), 5007);
    }

    void columnsShowNameSizeTypeDateAndAttributes()
    {
        const fs::path archive = *m_dir / "columns.zip";
        std::string error;
        // One 1,536-byte file and one explicit folder entry, so both kinds of row exist.
        QVERIFY2(WritePythonArchive(archive, {{"notes/a.txt", std::string(1536, 'a')}, {"notes/", ""}}, &error),
                 error.c_str());
        TestRun test;
        // The Type column shows the description registered for the file's extension in the front
        // end's shell types.
        test.frontEnd.shellTypes["txt"] = ShellType{"Plain Text Document", 0};
        CQuorvalenDoc doc;
        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(test.run, doc, archive.string()));
        CZipFileListCtrl list;
        list.FillListFromZipFile(doc);

        const CZipFileListModel& model = *list.Model();
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column)
            headers << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Name", "Size", "Type", "Date Modified", "Attributes"}));

        int file = -1;
        int folder = -1;
        for (int row = 0; row < model.rowCount(); ++row)
            (model.EntryAt(row)->IsFolder() ? folder : file) = row;
        QVERIFY(file >= 0 && folder >= 0);
        QCOMPARE(model.index(file, CZipFileListModel::NameColumn).data().toString(), QStringLiteral("a.txt"));
        // 1,536 bytes are exactly 1.5 KB and round up to 2 KB, as in the size table below.
        QCOMPARE(model.index(file, CZipFileListModel::SizeColumn).data().toString(), QStringLiteral("2 KB"));
        QCOMPARE(model.index(file, CZipFileListModel::TypeColumn).data().toString(), QStringLiteral("Plain Text Document"));
        const QString modified = model.index(file, CZipFileListModel::ModifiedColumn).data().toString();
        QVERIFY2(modified.contains(QStringLiteral("7:08")) && !modified.contains(QStringLiteral(":10")), qPrintable(modified));
        // A folder's Size cell is an empty string, not "0 KB".
        QCOMPARE(model.index(folder, CZipFileListModel::SizeColumn).data().toString(), QString());
        QCOMPARE(model.index(folder, CZipFileListModel::NameColumn).data().toString(), QStringLiteral("notes"));
        QVERIFY(!model.index(file, CZipFileListModel::AttributesColumn).data().isNull());

        // The check box is the entry's restore flag.
        QVERIFY(list.Model()->setData(model.index(file, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model.EntryAt(file)->m_bSelected);
    }

    // Sizes round to the nearest kilobyte, but a non-empty file never shows 0 KB. 1 byte shows as
    // 1 KB; 1,535 bytes (1.499 KB) stay at 1 KB; 1,536 bytes (1.5 KB) go to 2 KB. The 5 GB row
    // checks that sizes above 32 bits survive and that thousands are separated: 5,368,709,120 /
    // 1,024 = 5,242,880.
    void sizesAreRoundedKilobytes_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << 0ULL << "0 KB";
        QTest::newRow("one byte") << 1ULL << "1 KB";
        QTest::newRow("1,535 bytes") << 1535ULL << "1 KB";
        QTest::newRow("1,536 bytes") << 1536ULL << "2 KB";
        QTest::newRow("5 GB") << 5368709120ULL << "5,242,880 KB";
    }
    void sizesAreRoundedKilobytes()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, shown);
        // A bare entry whose only field the test sets is m_nSize.
        CZipFileInfo entry("a.bin", {}, 0);
        entry.m_nSize = bytes;
        QCOMPARE(CZipFileListModel::SizeText(entry), shown);
    }

private:
    std::unique_ptr<TempDir> m_dir;
};

// Returns qExec's result. main adds these results up for every window test and fails the program
// if the total is not zero.
int RunZipFileListTest(int argc, char** argv)
{
    ZipFileListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ZipFileListTest.moc"
