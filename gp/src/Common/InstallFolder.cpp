/*
 * Defines the shared InstallFolderSource pointer, which is null until it is set.
 */
#include "gp/src/Common/InstallFolder.h"

InstallFolderFunction InstallFolderSource = nullptr;
