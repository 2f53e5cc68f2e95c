#pragma once
// Screenshot drivers: small programs that open windows on a real display
// (Xvfb, see tools/screenshots.sh) and save each as a PNG.

#include <QString>
#include <QWidget>

// Shows `window`, waits until it is painted, and saves it as
// `folder`/`name`.png. Returns false (with a message) when that fails.
bool SaveShot(QWidget& window, const QString& folder, const QString& name);

// A driver's main: QApplication on the display of the environment, a fresh
// home folder (as the tests use), then `run(folder)` with the folder given as
// the only argument; its result is the exit code.
int RunShotDriver(int argc, char** argv, int (*run)(const QString& folder));
