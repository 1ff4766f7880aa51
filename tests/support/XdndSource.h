#pragma once
// Another program dragging files onto a window, as file managers do over X
// (the drag-and-drop protocol's source side): it runs in a child process
// with its own connection, so that the program under test answers it while
// its own loop runs.

#include <sys/types.h>

#include <string>
#include <vector>

struct XdndDrag {
    std::string display;
    // The window the drag goes to (the program's top-level window, whose
    // proxy gets the messages when it names one), and the pointer position
    // on the screen.
    unsigned long target = 0;
    int rootX = 0;
    int rootY = 0;
    // Protocol version announced.
    int version = 5;
    // The list handed over at the drop.
    std::string uriList;
    // Types offered besides "text/uri-list" (more than three types in all
    // are announced through the type list on the source's window).
    std::vector<std::string> otherTypes;
    bool offersUriList = true;
    // The source never answers the request for the list.
    bool silent = false;
};

// How a drag ended, as the source saw it.
enum class XdndOutcome {
    // The target finished the drop and said it took it (versions below 5
    // cannot say: their finish counts as taken).
    Taken = 0,
    // The target finished the drop and said it did not take it.
    NotTaken = 1,
    // The target refused the position; the source left.
    Refused = 2,
    // The target took the position and gave no status (it answered a ping
    // sent after it), or gave no end to the drop before a hang's ceiling.
    NoAnswer = 3,
    Failed = 4,
    // The window (or the proxy it names) has no mark of the protocol.
    NotAware = 5,
};

// Starts the drag in a child process.
pid_t StartXdndDrag(const XdndDrag& drag);
// Whether the child has ended; its outcome then.
bool XdndDragEnded(pid_t child, XdndOutcome& outcome);
