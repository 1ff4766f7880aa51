#pragma once
// A file of the plug-in's own (the default multi, the output configuration,
// the quick-search database) that cannot be read is never deleted: it is
// kept under the first free name "name.bad-N" beside the one written in
// its place, and the user is told.

#include "gp/src/Paths/Path.h"

// False (the user told as well) when it cannot be moved: nothing may then
// be written over it. A reason given opens the message in place of "could
// not be read".
bool KeepUnreadableFile(const Path& file, const char* reason = nullptr);
