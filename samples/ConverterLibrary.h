#pragma once
// The binding of the converter library, made by the first engine and
// released by the last one. The library is not bound yet: loading answers
// false ("not loaded") and the converter entry stays null.

bool LoadConverterLibrary();
void UnloadConverterLibrary();
