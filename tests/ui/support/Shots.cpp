/*
 * Runs screenshot drivers. RunShotDriver prepares the private test home but keeps whatever display
 * platform the caller chose. It then creates the output folder and passes it to the driver's run
 * function, whose result becomes the exit code. SaveShot shows, raises and grabs one window into
 * folder/name.png.
 */
#include "support/Shots.h"

#include "support/UiTest.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QtTest/QtTest>

#include <cstdio>
#include <cstdlib>

bool SaveShot(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    window.raise();
    window.activateWindow();
    // A window not exposed within 5 s counts as a failure and nothing is saved. The extra 150 ms
    // lets the first paints finish.
    if (!QTest::qWaitForWindowExposed(&window, 5000)) {
        std::fprintf(stderr, "SaveShot: %s was never shown\n", qPrintable(name));
        return false;
    }
    QTest::qWait(150);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "SaveShot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

int RunShotDriver(int argc, char** argv, int (*run)(const QString& folder))
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Read before PrepareUiTestEnvironment, which sets offscreen when the variable is unset. It is
    // restored afterwards, or unset again when it was empty.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform != nullptr ? platform : "";
    PrepareUiTestEnvironment();
    // The driver exists to show real windows: keep the platform it was given.
    if (chosen.empty())
        unsetenv("QT_QPA_PLATFORM");
    else
        setenv("QT_QPA_PLATFORM", chosen.c_str(), 1);
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 2;
    }
    return run(folder);
}
