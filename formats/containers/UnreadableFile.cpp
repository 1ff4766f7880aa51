/*
 * Moves a file that could not be read out of the way under a free name and tells the user in one
 * message how that went, handing the same outcome back to the caller.
 */
#include "formats/containers/UnreadableFile.h"

#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/FileSystemFunctions.h"

#include <string>

bool KeepUnreadableFile(const Path& file, const char* reason)
{
    std::string name = "\"" + file.ToNativeText() + "\"";
    Path kept = MoveToFreeName(file, ".bad-");
    std::string text;
    if (reason == nullptr)
        text = kept.IsEmpty() ? name + " could not be read, nor moved aside; it is left as it is."
                              : name + " could not be read; it is kept as \"" + kept.ToNativeText() +
                                    "\" and a new one takes its place.";
    else
        text = std::string(reason) + "\n" +
               (kept.IsEmpty() ? name + " could not be moved aside; it is left as it is."
                               : name + " is kept as \"" + kept.ToNativeText() + "\" and a new one takes its place.");
    OV::GP::ShowMessageBox(text.c_str(), OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconExclamation);
    // The answer rests on the same empty-path test as the message, so the two cannot disagree.
    return !kept.IsEmpty();
}
