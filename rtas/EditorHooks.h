#pragma once
// The module's input hooks: while at least one editor window is open they
// pass the keys (preference "catchHostKeyboard") and wheel turns
// ("catchHostMouseWheel") that reach the host's windows on to the open
// editors, and keep from the host what an editor consumed. Main thread
// only.

#include <cstdint>

// An editor window was made; the first one installs the hooks.
void NoteEditorWindowOpened();
// An editor window went; the last one removes the hooks. Never below 0.
void NoteEditorWindowClosed();
int32_t GetOpenEditorWindowCount();
