#pragma once
// Another program that takes the clipboard and never answers a request for
// it, on a connection of its own that nobody dispatches. It counts the
// requests that reached it: how often a program asked it, whatever the time
// each question took.

#include <string>

class SilentClipboardHolder {
public:
    // Takes the CLIPBOARD selection on the display; Holds() tells whether it
    // got it.
    explicit SilentClipboardHolder(const std::string& display);
    ~SilentClipboardHolder();
    SilentClipboardHolder(const SilentClipboardHolder&) = delete;
    SilentClipboardHolder& operator=(const SilentClipboardHolder&) = delete;

    bool Holds() const { return holds_; }
    // The selection requests the server has passed on so far. The asking
    // program's connection must have been synchronised before, so that the
    // server has handled everything it sent.
    int Requests();

private:
    struct _XDisplay* display_ = nullptr;
    bool holds_ = false;
    int requests_ = 0;
};
