#pragma once
// The binding of the outside convolution library, made by the first engine
// and released by the last one. The library is not bound yet: loading
// answers false ("not loaded") and the convolution effect stays unavailable.

bool LoadConvolutionExtension();
void UnloadConvolutionExtension();
