/*
 * Holds the installation folder hook, which starts out as null.
 */
#include "gp/src/Paths/InstallFolder.h"

InstallFolderFunction InstallFolderSource = nullptr;
