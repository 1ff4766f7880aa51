#pragma once
// Puts the frame's message box and file choosers in place of the base
// library's presenters, and takes them back out. The installing thread is
// the one thread they show windows on.

void InstallFrameDialogs();
void RemoveFrameDialogs();
