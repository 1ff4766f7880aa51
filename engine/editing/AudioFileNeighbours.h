#pragma once
// Stepping through the audio files of a folder, as the zone and convolution
// editors do with their sample and impulse-response files.

#include "gp/src/Paths/Path.h"

// A plain file-system path or one through a container file.
bool IsSteppablePath(const Path& path);

// The audio file after (or before) current in the folder's listing order,
// wrapping at either end: forward from the last file (or from a file no
// longer listed) the first, backward from the first (or such a file) the
// last. Empty when the folder cannot be listed or holds no audio file.
Path NeighbourAudioFile(const Path& current, bool forward);
