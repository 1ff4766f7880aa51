/*
 * Loading reports false without trying anything, so unloading has nothing to release.
 */
#include "samples/ConverterLibrary.h"

bool LoadConverterLibrary() { return false; }

void UnloadConverterLibrary() {}
