/*
 * Reports the library as not loaded, so unloading has nothing to release.
 */
#include "effects/ConvolutionExtension.h"

bool LoadConvolutionExtension() { return false; }

void UnloadConvolutionExtension() {}
