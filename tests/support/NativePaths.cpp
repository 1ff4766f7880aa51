/*
 * Turns native text into Path objects, folders ending in '/'.
 */
#include "tests/support/ExternalTools.h"

Path NativePath(const std::string& nativeText)
{
    Path path;
    path.SetFromNativeText(nativeText.c_str());
    return path;
}

Path NativeFolder(const std::string& nativeText)
{
    // Testing for empty first keeps back() defined; empty text becomes "/".
    return NativePath(nativeText.empty() || nativeText.back() != '/' ? nativeText + "/" : nativeText);
}
