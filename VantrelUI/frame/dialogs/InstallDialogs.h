#pragma once
// Puts the frame's message box and file choosers in place of the base
// library's presenters, and takes them back out.

void InstallFrameDialogs();
void RemoveFrameDialogs();
