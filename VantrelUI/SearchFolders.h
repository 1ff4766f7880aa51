#pragma once
// The folders the sample and patch database searches and indexes: the
// custom list the options page edits, and the active list built from the
// search scope ("searchDBScope") that the database and the resolvers walk.

#include "gp/src/Common/Path.h"

#include <vector>

std::vector<Path>& CustomSearchFolders();
std::vector<Path>& ActiveSearchFolders();

// Reads the custom folders from the product key: "numSearchDBCustomFolders"
// (default 100) values "searchDBFolderCustom_%04d", up to the first missing
// one.
void LoadSearchFolders();
// Writes the custom folders and their number.
void SaveSearchFolders();
// Builds the active list from the scope: the fixed drives (0), the fixed and
// network drives (1), or the custom folders (any other value).
void RebuildSearchFolders();
