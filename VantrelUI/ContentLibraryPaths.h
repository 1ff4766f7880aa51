#pragma once
// The two paths each content library keeps in a key of its own, named
// after the library: its folder and the browser's last path inside it.

#include "gp/src/Common/Path.h"
#include "gp/src/Common/String.h"

#include <vector>

struct ContentLibraryPaths {
    String name;
    Path folder;
    Path lastBrowserPath;
};

std::vector<ContentLibraryPaths>& ContentLibraries();

// For every library in list order, writes "lastBrowserPath" (stored path
// text) and "ContentDir" (native text, empty for no folder) to the machine
// side of the library's key; the store is open for the product key again
// afterwards. Nothing is written for an empty list.
void SaveContentLibraryPaths();
