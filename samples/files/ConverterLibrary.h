#pragma once
// The binding of the converter library, made by the first engine and
// released by the last one. The library "vconvert.so" is loaded from the
// module's own folder; while it is bound the converter entry is set, and
// the temporary conversions folder is emptied at both transitions.

#include <string>

void LoadConverterLibrary();
void UnloadConverterLibrary();

// The converter's version text as its library reports it (at most 63
// characters); empty until a library was bound, and kept after release.
const char* GetConverterVersionText();
bool IsConverterLibraryBound();

// The folder the library is loaded from: the module's own folder unless
// set (a host or test that places the library elsewhere); "" restores it.
void SetConverterLibraryFolder(const std::string& folder);
