#pragma once
// The undo history in an installation folder of a test's own: while the
// scope lives the preferences name that folder, the patch-file services are
// installed and the history has its folder there; on leaving, the history
// is cleared and the folder named before is put back, also when an
// assertion ended the test early. Engines declared after the scope are gone
// before it clears the history.
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "VantrelUI/base/Preferences.h"

#include <string>

class UndoFolderScope {
public:
    explicit UndoFolderScope(const std::string& installDir) : kept_(GetPreferences().installDir)
    {
        GetPreferences().installDir = String((installDir + "/").c_str());
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
    }
    ~UndoFolderScope()
    {
        GetUndoHistory().Clear();
        GetPreferences().installDir = kept_;
    }
    UndoFolderScope(const UndoFolderScope&) = delete;
    UndoFolderScope& operator=(const UndoFolderScope&) = delete;

private:
    String kept_;
};
