// Disc writing benchmark driver.
//
//   bench_disc burn METHOD ARCHIVE IMAGE
//       writes ARCHIVE to the pseudo-drive "stdio:IMAGE" the way a backup
//       burns a piece: through BurnFileToCD with the burning method METHOD
//       (4 Internal, 1 System), the archive staged beside it and moved back.
//       Exits 0 when the write succeeded; used by bench/disc.sh to compare
//       with xorriso.

#include "app/ConsoleFrontEnd.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "media/BurnDispatcher.h"
#include "media/DiscContext.h"
#include "media/DiscWriters.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[1]) != "burn") {
        std::fprintf(stderr, "usage: bench_disc burn METHOD ARCHIVE IMAGE\n");
        return 2;
    }
    const int method = std::atoi(argv[2]);
    const std::string archive = argv[3];
    const std::string image = argv[4];

    // The pseudo-drive is a disc drive mounted beside its image.
    const std::string root = image + ".drive";
    const std::string volumes = image + ".volumes";
    std::ofstream(volumes) << "\"" << root << "\" type=cdrom fs=udf device=\"stdio:" << image
                           << "\"\n";
    ::setenv("QUORVALEN_VOLUMES", volumes.c_str(), 1);

    ResetRunMode();
    g_bShowWarnings = false;
    ProgramSettings settings;
    ResetSettings(settings);
    settings.cdBurning = FolderOf(archive);
    ConsoleFrontEnd frontEnd;

    DiscWriters writers;
    if (!writers.Started()) {
        std::fprintf(stderr, "bench_disc: %s\n", writers.StartError().c_str());
        return 1;
    }
    DiscState state;
    state.activeBurnMethod = method;
    state.activeBurnRoot = root;
    DiscContext context{state, frontEnd, settings, &writers};
    const bool written =
        BurnFileToCD(context, archive, JoinPath(root, FileNameOf(archive)), false, nullptr);
    std::remove(volumes.c_str());
    return written ? 0 : 1;
}
