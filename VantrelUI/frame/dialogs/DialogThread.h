#pragma once
// The thread that put the frame's dialogs in place: the window layer is
// driven from it alone, so a box or chooser asked for on any other thread
// answers as it would without a GUI instead of touching a window.

// The calling thread becomes the dialogs' thread.
void SetDialogThread();
// No thread is: every dialog answers without a GUI.
void ClearDialogThread();
bool OnDialogThread();
