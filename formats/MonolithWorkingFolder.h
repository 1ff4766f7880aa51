#pragma once
// The folder a monolith save collects its files in, beside the patch as
// "~tmp__<name> Samples.XXXXXX": made fresh, held while the save runs (a
// lock on the folder itself, which a save gives up with its process however
// it ends) and removed by the save at its end. A folder of that form for
// the same patch that no running save holds is what a killed save left:
// the next save of the patch removes it. Links, files and folders of other
// names are never touched.

#include "gp/src/Paths/Path.h"

#include <string>

class MonolithWorkingFolder {
public:
    MonolithWorkingFolder() = default;
    MonolithWorkingFolder(const MonolithWorkingFolder&) = delete;
    MonolithWorkingFolder& operator=(const MonolithWorkingFolder&) = delete;
    ~MonolithWorkingFolder();

    // The stem is the folder's path without its unique ending; ResultOk and
    // the folder made, held until the object goes.
    int Make(const Path& stem, Path& made);

private:
    int held_ = -1;
};
