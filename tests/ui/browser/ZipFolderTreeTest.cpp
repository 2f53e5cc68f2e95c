// The restore browser's folder tree: loading an archive once, failing
// cleanly and trying again, the throttled loading text, the tree's shape,
// and check boxes that choose what a real restore of a real archive puts
// back.

#include "ArchiveFixtures.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "engine/restore/RestoreRun.h"
#include "job/QuorvalenDoc.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "support/UiTest.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "ui/browser/ZipFolderTreeModel.h"
#include "zip/ZipFileInfo.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Counts non-overlapping matches, because each new search starts after the end of the previous
// match. For example, "aa" occurs twice in "aaaaa", at 0 and 2, and the search from 4 finds
// nothing.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Display text of each direct child of parent in row order. One comparison then checks both which
// children a folder holds and the order they appear in.
QStringList ChildNames(const CZipFolderTreeModel& model, const QModelIndex& parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

// Check state of the item at path. The tests pass "" to mean the archive's root item.
Qt::CheckState StateOf(const CZipFolderTreeModel& model, const std::string& path)
{
    return model.IndexOfPath(path).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// Files below `folder`, relative to it, sorted.
QStringList FilesBelow(const fs::path& folder)
{
    QStringList files;
    // A folder that does not exist gives an empty list instead of an iterator error, so a restore
    // that wrote nothing compares as empty.
    if (!fs::exists(folder))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            files << QString::fromStdString(fs::relative(item.path(), folder).generic_string());
    }
    files.sort();
    return files;
}

} // namespace

class ZipFolderTreeTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh run and document, so archive contents and check flags never carry
    // over from one test to the next.
    void init()
    {
        ResetRunMode();
        m_dir = std::make_unique<TempDir>();
        g_bLoggingEnabled = true;
        SetLogPath(LogPath());
        m_test = std::make_unique<TestRun>();
        m_doc = std::make_unique<CQuorvalenDoc>();
    }
    // Teardown runs in reverse order of creation. The log is detached before the temporary
    // directory that holds the log file is removed.
    void cleanup()
    {
        m_doc.reset();
        m_test.reset();
        SetLogPath({});
        ResetRunMode();
        m_dir.reset();
    }

    void sameArchiveIsReadOnce()
    {
        const fs::path archive = *m_dir / "Backup.zip";
        WriteArchive(archive, {{"one.txt", "1"}});
        // The same file under a name that differs in case (as on a FAT stick).
        const fs::path sameFile = *m_dir / "BACKUP.ZIP";
        fs::create_hard_link(archive, sameFile);

        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        // Three loads follow: the same path twice, then the same file through the name spelled in
        // other case. The log must show three calls but only one read of the archive's entries.
        // This means the control recognises the file itself, not the spelling of its path.
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, sameFile.string()));
        const std::string log = ReadFile(LogPath());
        QCOMPARE(Occurrences(log, "CZipFolderTreeCtrl::SetZipFile "), 3);
        QCOMPARE(Occurrences(log, "**** FillZipFileInfoArray: "), 1);
        // After the three calls the tree still shows that one archive's single file.
        QCOMPARE(ChildNames(*tree.Model(), tree.Model()->RootIndex()), QStringList{"one.txt"});
    }

    // The opposite case. On a case-sensitive file system these are two separate files, so the
    // second call must replace the first archive's contents with its own.
    void archivesThatDifferOnlyInCaseAreTwoArchives()
    {
        const fs::path lower = *m_dir / "backup.zip";
        const fs::path upper = *m_dir / "BACKUP.zip";
        WriteArchive(lower, {{"lower.txt", "l"}});
        WriteArchive(upper, {{"upper.txt", "u"}});

        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, lower.string()));
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, upper.string()));
        QCOMPARE(ChildNames(*tree.Model(), tree.Model()->RootIndex()), QStringList{"upper.txt"});
        QCOMPARE(tree.ZipFile(), upper.string());
    }

    // A null array means no file is written at all. QByteArray("") is not null but has no bytes,
    // so that row writes a zero-byte file.
    void unreadableArchiveLeavesNothingAndIsTriedAgain_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an archive") << QByteArray("this is not a zip file at all");
        QTest::newRow("empty file") << QByteArray("");
    }
    void unreadableArchiveLeavesNothingAndIsTriedAgain()
    {
        QFETCH(QByteArray, contents);
        const fs::path archive = *m_dir / "damaged.zip";
        if (!contents.isNull())
            WriteFile(archive, contents.toStdString());

        CZipFolderTreeCtrl tree;
        // A failed load leaves no rows, no remembered archive path and no selected entries.
        QVERIFY(!tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        QCOMPARE(tree.Model()->rowCount(), 0);
        QVERIFY(tree.ZipFile().empty());
        QVERIFY(!tree.HasSelectedEntries());

        // The same path now holds a valid archive and must load. The failed attempt was not
        // recorded as an archive that is already loaded.
        fs::remove(archive);
        WriteArchive(archive, {{"back.txt", "again"}});
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        QCOMPARE(tree.ZipFile(), archive.string());
        QCOMPARE(ChildNames(*tree.Model(), tree.Model()->RootIndex()), QStringList{"back.txt"});
    }

    void loadingTextChangesAtTheFirstEvery123rdAndTheLastItem()
    {
        const fs::path archive = *m_dir / "many.zip";
        std::string error;
        // 246 is twice 123, so among the item counts the loading text should show only item 123
        // and item 246.
        QVERIFY2(WriteNumberedArchive(archive, 246, &error), error.c_str());

        CZipFolderTreeCtrl tree;
        tree.show();
        QStringList shown;
        // Records the model's message each time it inserts rows or changes data, skipping empty
        // messages. Because every such signal is recorded, each change of the text can be seen in
        // the list.
        const auto record = [&] {
            if (!tree.Model()->Message().isEmpty())
                shown << tree.Model()->Message();
        };
        connect(tree.Model(), &QAbstractItemModel::rowsInserted, &tree, record);
        connect(tree.Model(), &QAbstractItemModel::dataChanged, &tree, record);
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        const QStringList expected{"Loading Zip File...", "Getting Zip File Information", "Getting Zip File Information",
                                   "Loading Item 123 of 246", "Loading Item 246 of 246"};
        // Any further "Loading Item" text in this list would mean the message changed more often
        // than every 123rd item.
        QCOMPARE(shown, expected);
        // Once loading has finished, the message is cleared.
        QVERIFY(tree.Model()->Message().isEmpty());
        // 246 files in 7 folders, the folders added, and the root.
        QCOMPARE(tree.Model()->ItemCount(), 246 + 7 + 1);
        const std::string log = ReadFile(LogPath());
        // The log must show the same count of 254 items, and no failed binary search while the
        // items were placed.
        QVERIFY(log.find("CZipFolderTreeCtrl::FillTreeFromZipFile Items 254") != std::string::npos);
        QVERIFY(log.find("FillTreeFromZipFile Finished DeleteAllItems") != std::string::npos);
        QVERIFY(log.find("Binary Search Failed") == std::string::npos);
    }

    void foldersHoldTheirEntriesFilesFirst()
    {
        const fs::path archive = *m_dir / "shape.zip";
        // The entries are given out of order, and folders a and a/b have no entries of their own
        // in the archive.
        WriteArchive(archive, {{"a/b/c.txt", "c"}, {"Zeta.txt", "z"}, {"a/d.txt", "d"}, {"e.txt", "e"}});
        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        const CZipFolderTreeModel& model = *tree.Model();
        const QModelIndex root = model.RootIndex();
        QCOMPARE(root.data().toString(), QStringLiteral("shape.zip"));
        // The root item is named after the archive file and is expanded once loading ends.
        QVERIFY(tree.isExpanded(root));
        // Files come before folders, and files sort regardless of case. That is why e.txt comes
        // before Zeta.txt, even though 'Z' comes before 'e' in ASCII.
        QCOMPARE(ChildNames(model, root), (QStringList{"e.txt", "Zeta.txt", "a"}));
        QCOMPARE(ChildNames(model, model.IndexOfPath("a")), (QStringList{"d.txt", "b"}));
        QCOMPARE(ChildNames(model, model.IndexOfPath("a/b")), QStringList{"c.txt"});
        // Asking for the parent of a file's index returns its folder's index, so the tree can be
        // walked upward as well as downward.
        QCOMPARE(model.parent(model.IndexOfPath("a/b/c.txt")), model.IndexOfPath("a/b"));
        // The parent folders were added to the contents once each.
        QCOMPARE(m_doc->ZipContents.GetSize(), 6);
    }

    // The same checks and restore run on an archive written by Python's zipfile and on one written
    // by the Info-ZIP zip tool.
    void checkedItemsAreWhatARealRestorePutsBack_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("Python zipfile") << "python";
        QTest::newRow("Info-ZIP zip") << "zip";
    }
    void checkedItemsAreWhatARealRestorePutsBack()
    {
        QFETCH(QString, writer);
        const fs::path archive = *m_dir / "real.zip";
        const ArchiveEntries entries{{"docs/letters/ann.txt", "Dear Ann"},
                                     {"docs/letters/bob.txt", "Dear Bob"},
                                     {"docs/plan.txt", "the plan"},
                                     {"notes.txt", "notes"}};
        std::string error;
        if (writer == QLatin1String("python")) {
            QVERIFY2(WritePythonArchive(archive, entries, &error), error.c_str());
        } else {
            // Info-ZIP zips a folder on disk, so the entries are first written out as files under
            // source.
            const fs::path source = *m_dir / "source";
            for (const auto& [name, contents] : entries)
                WriteFile(source / name, contents);
            QVERIFY2(WriteInfoZipArchive(archive, source, &error), error.c_str());
        }

        CZipFolderTreeCtrl tree;
        tree.show();
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        CZipFolderTreeModel& model = *tree.Model();
        // A freshly loaded archive starts with nothing checked, the root included.
        QCOMPARE(StateOf(model, ""), Qt::Unchecked);
        QVERIFY(!tree.HasSelectedEntries());

        // Check the folder "letters" with the mouse's model call, then the
        // file "notes.txt" by keyboard.
        QSignalSpy changes(&tree, &CZipFolderTreeCtrl::CheckStatesChanged);
        QVERIFY(model.setData(model.IndexOfPath("docs/letters"), Qt::Checked, Qt::CheckStateRole));
        tree.setCurrentIndex(model.IndexOfPath("notes.txt"));
        QTest::keyClick(&tree, Qt::Key_Space);
        // One CheckStatesChanged signal per user change, whether the change came from the model
        // call or from the Space key.
        QCOMPARE(changes.count(), 2);

        // Checking a folder checks everything inside it. A folder with some but not all of its
        // items checked becomes partly checked, and this carries up to the root.
        QCOMPARE(StateOf(model, "docs/letters/ann.txt"), Qt::Checked);
        QCOMPARE(StateOf(model, "docs/letters"), Qt::Checked);
        QCOMPARE(StateOf(model, "docs"), Qt::PartiallyChecked);
        QCOMPARE(StateOf(model, "docs/plan.txt"), Qt::Unchecked);
        QCOMPARE(StateOf(model, "notes.txt"), Qt::Checked);
        QCOMPARE(StateOf(model, ""), Qt::PartiallyChecked);
        QVERIFY(tree.HasSelectedEntries());

        // Clearing one letter leaves its folder partly checked.
        QVERIFY(model.setData(model.IndexOfPath("docs/letters/bob.txt"), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(StateOf(model, "docs/letters"), Qt::PartiallyChecked);

        const fs::path restored = *m_dir / "restored";
        fs::create_directories(restored);
        // The restore goes into a folder and reads this same document, so only entries whose flags
        // the tree set are written out.
        m_test->restoreSettings.restoreArchive = archive.string();
        m_test->restoreSettings.restoreType = RestoreType::RestoreFolder;
        m_test->restoreSettings.restoreFolder = restored.string();
        const RestoreRunResult run = DoRestore(m_test->run, *m_doc);
        QVERIFY2(run.Succeeded(), run.errorText.c_str());
        // One letter was cleared and plan.txt was never checked. Only the other letter and
        // notes.txt come back, each at its path inside the archive.
        QCOMPARE(FilesBelow(restored), (QStringList{"docs/letters/ann.txt", "notes.txt"}));
        QCOMPARE(ReadFile(restored / "docs/letters/ann.txt"), std::string("Dear Ann"));
        QCOMPARE(ReadFile(restored / "notes.txt"), std::string("notes"));
    }

    void partlyCheckedFolderBecomesCheckedWhenClicked()
    {
        const fs::path archive = *m_dir / "part.zip";
        // empty/ is a folder entry that has no children.
        WriteArchive(archive, {{"f/x.txt", "x"}, {"f/y.txt", "y"}, {"empty/", ""}});
        CZipFolderTreeCtrl tree;
        QVERIFY(tree.SetZipFile(m_test->run, *m_doc, archive.string()));
        CZipFolderTreeModel& model = *tree.Model();
        QVERIFY(model.setData(model.IndexOfPath("f/x.txt"), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(StateOf(model, "f"), Qt::PartiallyChecked);
        // What the view asks for when a partly checked box is clicked.
        QVERIFY(model.setData(model.IndexOfPath("f"), Qt::Checked, Qt::CheckStateRole));
        // Checking a partly checked folder checks every file in it.
        QCOMPARE(StateOf(model, "f/y.txt"), Qt::Checked);
        // The folder's own entry in the contents, looked up with the directory attribute, is
        // selected as well, not only its files.
        QVERIFY(m_doc->ZipContents.GetFromZipFilePath("f", kAttrDirectory)->m_bSelected);
        // An empty folder is checked on its own.
        QCOMPARE(StateOf(model, "empty"), Qt::Unchecked);
        QVERIFY(model.setData(model.IndexOfPath("empty"), Qt::Checked, Qt::CheckStateRole));
        // With f, its files and the empty folder all checked, the root becomes fully checked.
        QCOMPARE(StateOf(model, ""), Qt::Checked);
        // Flags set elsewhere (the restore window's "select all") are shown.
        for (int i = 0; i < m_doc->ZipContents.GetSize(); ++i)
            m_doc->ZipContents.GetAt(i)->m_bSelected = 0;
        // Flags changed directly in the document appear in the tree only after RefreshChecks is
        // called.
        tree.RefreshChecks();
        QCOMPARE(StateOf(model, ""), Qt::Unchecked);
    }

private:
    // The log file lives inside the per-test temporary directory, so cleanup detaches it before
    // that directory goes.
    std::string LogPath() const { return (m_dir->path() / "log.txt").string(); }
    // Writes the archive with Python's zipfile and reports the writer's own error text if that
    // fails.
    void WriteArchive(const fs::path& archive, const ArchiveEntries& entries)
    {
        std::string error;
        QVERIFY2(WritePythonArchive(archive, entries, &error), error.c_str());
    }

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<TestRun> m_test;
    std::unique_ptr<CQuorvalenDoc> m_doc;
};

int RunZipFolderTreeTest(int argc, char** argv)
{
    ZipFolderTreeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ZipFolderTreeTest.moc"
