// Screenshots of the disc windows: Format CD or DVD, and Test CD / DVD
// Burning before and after a test written into a pseudo-drive.

#include "app/Settings.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "support/ScriptedFrontEnd.h"
#include "support/Shots.h"
#include "ui/media/FormatDiscDialog.h"
#include "ui/media/TestDiscDialog.h"

#include <QComboBox>
#include <QDir>

#include <cstdlib>
#include <fstream>

// Everything is built under the home folder. A volumes file, named through QUORVALEN_VOLUMES,
// declares the cd folder as a 100M UDF CD-ROM drive whose device writes to disc.iso, so the
// dialogs see a drive without real hardware.
static int Run(const QString& folder)
{
    bool ok = true;
    const std::string base = QDir::homePath().toStdString();
    const std::string cd = base + "/cd";
    const std::string burn = base + "/burn";
    QDir().mkpath(QString::fromStdString(burn));
    {
        // The stream sits in its own block, so the file is flushed and closed before anything
        // reads it.
        std::ofstream volumes(base + "/volumes");
        volumes << "\"" << cd << "\" type=cdrom fs=udf device=\"stdio:" << base
                << "/disc.iso\" total=100M\n";
    }
    ::setenv("QUORVALEN_VOLUMES", (base + "/volumes").c_str(), 1);

    ScriptedFrontEnd frontEnd;
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        CFormatDiscDialog dialog(frontEnd, cd + "/Backups/Daily.zip");
        ok &= SaveShot(dialog, folder, QStringLiteral("media-format-disc"));
    }
    DiscWriters writers;
    ProgramSettings settings;
    ResetSettings(settings);
    settings.cdBurning = burn;
    DiscState state;
    DiscContext disc{state, frontEnd, settings, &writers};
    {
        CTestDiscDialog dialog(disc, settings);
        ok &= SaveShot(dialog, folder, QStringLiteral("media-test-disc"));
        // Selecting the combo item whose data is kBurnInternal and running the test gives the
        // third shot its written result.
        dialog.Methods()->setCurrentIndex(dialog.Methods()->findData(int(kBurnInternal)));
        dialog.RunTest();
        ok &= SaveShot(dialog, folder, QStringLiteral("media-test-disc-written"));
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
