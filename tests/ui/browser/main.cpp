// The restore browser's window tests, one QTest class per window.
#include "support/UiTest.h"

int RunZipFolderTreeTest(int argc, char** argv);
int RunZipFileListTest(int argc, char** argv);
int RunRestoreDialogTest(int argc, char** argv);

int main(int argc, char** argv)
{
    PrepareUiTestEnvironment();
    QApplication app(argc, argv);
    int failed = 0;
    for (auto* run : {RunZipFolderTreeTest, RunZipFileListTest, RunRestoreDialogTest})
        failed += run(argc, argv);
    return failed == 0 ? 0 : 1;
}
