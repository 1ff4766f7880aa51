#pragma once
// The folder "Temporary Conversions" inside the installation folder, into
// which the converter library extracts the samples it converts. Samples
// loaded from inside it are imported ones that no patch has saved yet.

#include "gp/src/Paths/Path.h"

// The folder path, or the empty path when the installation folder is not
// known. Neither tests nor creates the folder.
Path GetTemporaryConversionsFolder();
