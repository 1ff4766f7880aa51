#pragma once
// The installation folder as the preferences give it (a folder path, or the
// empty path when the preference is empty). The GUI frame's preferences set
// the source; while it is null there is no installation folder.

#include "gp/src/Paths/Path.h"

using InstallFolderFunction = Path (*)();

extern InstallFolderFunction InstallFolderSource;
