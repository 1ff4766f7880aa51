#pragma once
// The desktop's text clipboard over X's CLIPBOARD selection. As owner it
// answers TARGETS, UTF8_STRING and STRING from a window of its own; as
// requester it asks for UTF8_STRING (then STRING) and waits a bounded time
// for the answer, leaving every other event queued for the next dispatch.
// Texts travel in one property: a text longer than the server's largest
// request is refused to other programs rather than sent in pieces, and an
// owner that answers in pieces (INCR) counts as no answer. Each request
// names another property than the one before, so that a piece an owner
// still sends for a request given up never passes for a later answer. An
// owner that did not answer whether it offers text is taken as offering
// none until another owner takes the clipboard, rather than waited for
// again at each question.

#include <X11/Xlib.h>

#include <string>

namespace window {

class X11Clipboard {
public:
    explicit X11Clipboard(Display* display);
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;
    ~X11Clipboard();

    bool SetText(const std::string& utf8);
    bool GetText(std::string& utf8);
    bool HasText();
    // Takes the selection events meant for the clipboard; false for others.
    bool Handle(const XEvent& event);

    // The longest text another program gets, in bytes.
    size_t Limit() const { return limit_; }

private:
    Window OwnWindow();
    void Answer(const XSelectionRequestEvent& request);
    enum class Reply { Data, Refused, Silent };
    // Asks the owner to convert the clipboard to `target` and waits for its
    // answer: the property's bytes and type, a refusal, or none in time.
    Reply Request(Atom target, std::string& bytes, Atom& type);

    Display* display_;
    Window window_ = 0;
    Atom clipboard_;
    Atom targets_;
    Atom utf8String_;
    Atom incremental_;
    // The properties requests name, in turn.
    static constexpr int TransferCount = 8;
    Atom transfers_[TransferCount];
    int nextTransfer_ = 0;
    Window silentOwner_ = None;
    size_t limit_;
    bool owner_ = false;
    std::string text_;
};

} // namespace window
