/*
 * Gives the pieces of a split backup their disc names, and burns each piece after renaming it in
 * the burning folder, so both places use the same name.
 */
#include "engine/run/DiscBurn.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/SystemError.h"
#include "engine/run/RunContext.h"
#include "media/BurnDispatcher.h"
#include "zip/SplitNaming.h"

#include <cstdio>

std::string DiscPieceName(const std::string& zipPath, int piece, bool last)
{
    if (last || piece <= 0)
        return FileNameOf(zipPath);
    // Piece 1's name is built from piece 2's: "b.z02" loses its last two characters and takes
    // "01", giving "b.z01".
    if (piece == 1) {
        const std::string second = FileNameOf(EnginePieceName(zipPath, 2)); // "b.z02"
        return second.substr(0, second.size() - 2) + "01";
    }
    return FileNameOf(EnginePieceName(zipPath, piece));
}

bool BurnToDisc(RunContext& run, std::string& local, const std::string& discName,
                const std::string& finalLocation, IDiscProgress* window)
{
    const std::string named = JoinPath(FolderOf(local), discName);
    if (named != local) {
        // When the rename fails, nothing is burned and local still names the old file.
        if (std::rename(local.c_str(), named.c_str()) != 0) {
            LogMessage("Unable to rename %s to %s: %s", local.c_str(), named.c_str(),
                       LastSystemErrorText().c_str());
            return false;
        }
        local = named;
    }
    return BurnFileToCD(run.disc, local, JoinPath(FolderOf(finalLocation), discName), false,
                        window);
}
