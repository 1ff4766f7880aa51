#pragma once
// The folder a monolith save collects its files in, beside the patch as
// "~tmp__<name> Samples.XXXXXX": made fresh, held while the save runs (a
// lock on the folder itself, which a save gives up with its process however
// it ends) and removed by the save at its end. A folder of that form that
// no running save holds is what a killed save left, of this patch or of
// another: every monolith save into the folder removes those. Links, files
// and folders of other names are never touched.

#include "gp/src/Paths/Path.h"
#include "platform/os/HeldFolder.h"

class MonolithWorkingFolder {
public:
    // ResultOk and the folder made beside the patch file, held until it is
    // removed or the object goes.
    int Make(const Path& patchFile, Path& made);
    // Removes the folder made, with everything in it; nothing when none was
    // made.
    void Remove() { held_.Release(true); }

private:
    os::HeldFolder held_;
};
