#pragma once
// vhost --editor: one plug-in instance whose editor view lives in a window
// of the host's, as a live host shows it. The host's GUI thread polls its
// own window connection and the view's descriptor, 40 ms at most, and gives
// the view its idle calls; a render thread feeds the instance silent blocks
// at real time. It ends when the window closes or the given seconds pass,
// then saves the state.

#include "programs/host/HostOptions.h"

// The process's exit status: 0, or 1 with a message (no display, a start
// that failed, a state that cannot be saved).
int RunEditorHost(const HostOptions& options);
