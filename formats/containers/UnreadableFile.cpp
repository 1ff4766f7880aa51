#include "formats/containers/UnreadableFile.h"

#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/FileSystemFunctions.h"

#include <string>

bool KeepUnreadableFile(const Path& file)
{
    std::string name = file.ToNativeText();
    Path kept = MoveToFreeName(file, ".bad-");
    std::string text = kept.IsEmpty()
        ? "\"" + name + "\" could not be read, nor moved aside; it is left as it is."
        : "\"" + name + "\" could not be read; it is kept as \"" + kept.ToNativeText() +
            "\" and a new one takes its place.";
    OV::GP::ShowMessageBox(text.c_str(), OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconExclamation);
    return !kept.IsEmpty();
}
