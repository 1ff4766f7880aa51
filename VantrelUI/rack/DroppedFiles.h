#pragma once
// What a drop onto the rack or a bank's program table brings, from another
// program (the window layer's file drag) or from the browser (its file
// drag): a multi file, patch files, or, when it brings no patch, sample
// files. The rack takes multis and banks besides instruments; a program
// of a bank takes only instruments and samples.

#include "gp/src/Paths/Path.h"
#include "uia/src/windows/DragDrop.h"

#include <vector>

enum class DropTarget { Program, Rack };

struct DroppedFiles {
    // Set for a drop onto the rack that brings a multi: it goes alone.
    Path multi;
    std::vector<Path> patches;
    std::vector<Path> samples;
};

// Whether the drag brings anything the target takes; with all, every such
// file, else up to the first one. False for a drag of another format.
bool CollectDroppedFiles(const OV::UIA::DragEvent& drag, DropTarget target, bool all, DroppedFiles& found);
