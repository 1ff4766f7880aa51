#pragma once
// A working folder that one holder keeps for as long as it lives, and the
// clean-up of those whose holder is gone. The folder is held by an
// exclusive flock on the folder itself, so a process that ended (or
// crashed) lets it go by itself and any other process can tell a live
// folder from one left behind. Links are never followed.

#include <functional>
#include <string>

namespace os {

class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { Release(false); }

    // Makes a new folder inside the parent, named the stem followed by a
    // dot and six characters that make it unique, and holds it; a folder
    // held before is let go first (and stays). Answers 0 or the errno.
    int Make(const std::string& parent, const std::string& stem);
    bool IsHeld() const { return descriptor_ >= 0; }
    // Empty while nothing is held.
    const std::string& GetPath() const { return path_; }
    // Lets the folder go; with remove, it is removed first with everything
    // in it.
    void Release(bool remove);

private:
    int descriptor_ = -1;
    std::string path_;
};

// Removes every file and link directly in the parent and every subfolder
// that no holder holds (each is held while it is removed, so no holder can
// take it meanwhile); held subfolders stay. A parent that is itself a link
// is left alone (ELOOP). Answers 0 or the first errno met.
int RemoveUnheldFolders(const std::string& parent);
// Removes, as above, the subfolders of the parent whose names `named`
// accepts and that no holder holds; files, links and other folders stay.
int RemoveUnheldFolders(const std::string& parent, const std::function<bool(const std::string& name)>& named);

} // namespace os
