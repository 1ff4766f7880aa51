#pragma once
// The binding of the convolution library, made by the first engine's
// start-up and released by the last engine's shut-down. The library is
// looked for next to the module under its versioned name; it is bound only
// when its version text reads 1.1 and it has all 13 calls. While it is not
// bound every convolution effect stays silent with no latency.

#include "platform/irc/IrcCalls.h"

#include <cstdint>
#include <string>

constexpr int32_t ConvolutionRequiredMajor = 1;
constexpr int32_t ConvolutionRequiredMinor = 1;

// "OV_IRC_1_1.so".
std::string ConvolutionLibraryFileName();
// 1 when the library in the module's folder was bound, 0 otherwise (also
// when one is bound already, which stays as it is).
int32_t LoadConvolutionExtension();
// The same with the library of that name in the folder.
int32_t LoadConvolutionExtensionFrom(const std::string& folder);
// Detaches a bound library and releases it when it allows; unbound after.
void UnloadConvolutionExtension();
// The message naming the version the module needs.
void ReportConvolutionVersionMismatch(int32_t major, int32_t minor);

bool IsConvolutionExtensionLoaded();
// The bound library's calls; meaningful only while it is bound.
const IrcEntryPoints& ConvolutionCalls();
// "%d.%d.%d.%d" of the last version read; empty before one was read.
const char* GetConvolutionVersionText();
