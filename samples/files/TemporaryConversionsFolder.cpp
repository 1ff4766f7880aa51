/*
 * Builds the path from whatever InstallFolderSource returns at each call, caching nothing.
 */
#include "samples/files/TemporaryConversionsFolder.h"

#include "gp/src/Paths/InstallFolder.h"

Path GetTemporaryConversionsFolder()
{
    if (!InstallFolderSource)
        return Path();
    Path folder = InstallFolderSource();
    // A failed append also gives the empty path, not the bare installation folder.
    if (folder.IsEmpty() || !folder.Append(Path::ConstructFromText(String("Temporary Conversions"), true)))
        return Path();
    return folder;
}
