#pragma once
// The multi, instrument or bank a render starts with. The plug-in loads its
// default multi from the installation folder when the host first sets the
// sample rate; vhost's own installation folder gets, in that place, a
// symbolic link to the file, which the plug-in reads as the file it leads
// to (its type from its own name, its samples beside it). A default multi
// the plug-in cannot read it moves aside with a message and replaces: the
// link moved aside tells the host that the file did not load. One of an
// earlier format that loads it writes anew in the current one over the
// link, never over the file the link leads to. Without a file of the
// user's, the installation folder's own default multi is watched the same
// way.

#include <set>
#include <string>

class StartingPatch {
public:
    // False with the reason when the file is not there or the link cannot
    // be made. The installation folder must be vhost's own.
    bool Place(const std::string& installDir, const std::string& file, std::string& error);
    // The installation folder's own default multi.
    void Watch(const std::string& installDir);
    // Where the plug-in reads its default multi.
    const std::string& DefaultMulti() const { return link_; }
    // After the sample rate was set: the name the plug-in moved the default
    // multi aside to because it could not read it; empty when it did not.
    std::string MovedAside() const;
    // After the sample rate was set: whether the plug-in loaded the file.
    bool Loaded() const;

private:
    void NoteMovedAside();

    std::string link_;
    std::string target_;
    std::set<std::string> movedBefore_;
};
