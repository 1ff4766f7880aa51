/*
 * Walks the folder's listing once, stopping when the neighbour is known, and remembers the first
 * audio file and, going backward, the latest one for the wrap.
 */
#include "engine/editing/AudioFileNeighbours.h"

#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/ResultCode.h"

bool IsSteppablePath(const Path& path)
{
    const PathKind kind = path.GetKind();
    return kind == PathKind::FileSystem || kind == PathKind::ThroughContainer;
}

Path NeighbourAudioFile(const Path& current, bool forward)
{
    DirectoryScanner scanner;
    if (scanner.Open(current.GetFolder(), false, false, false, false) != ResultOk)
        return Path();
    Path first, previous, result;
    bool seenCurrent = false;
    while (scanner.Next() == ResultOk) {
        const Path& entry = scanner.GetCurrentPath();
        if (scanner.IsFolder() || entry.IsEmpty() || !GetAudioFileType(entry, true))
            continue;
        const bool isCurrent = entry.Equals(current);
        if (forward) {
            // Tested before the flag is set below, so current is not taken as its own successor.
            if (seenCurrent) {
                result = entry;
                break;
            }
            if (first.IsEmpty())
                first = entry;
            seenCurrent = seenCurrent || isCurrent;
        } else {
            // With files A, B, C and current A, previous is still empty here, so the scan runs on
            // and leaves C in previous.
            if (isCurrent && !previous.IsEmpty()) {
                result = previous;
                break;
            }
            if (first.IsEmpty())
                first = entry;
            previous = entry;
        }
    }
    if (result.IsEmpty() && !forward)
        result = previous;
    // Forward from C nothing followed, so A is returned; a lone file yields itself.
    return result.IsEmpty() ? first : result;
}
