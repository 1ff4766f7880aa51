/*
 * Keeps the text this program offers on the CLIPBOARD selection and fetches the text others offer.
 * Setting text makes a hidden window the selection's owner, and later requests from other programs
 * arrive as events that are answered from the stored copy. Reading goes straight to that copy
 * while we own the selection; otherwise it sends a conversion request and waits for its event.
 * Events reach the class by two ways, the connection's dispatch and the waiting loop itself, so
 * both hand them to the same handler.
 */
#include "platform/window/X11Clipboard.h"

#include "platform/os/Utf8.h"
#include "platform/window/Connection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>

namespace window {

namespace {

// The longest text taken from another program; a longer one is no answer.
constexpr size_t ReadLimit = 16u << 20;
// The request header before the bytes of a ChangeProperty request.
constexpr size_t ChangePropertyHeader = 24;

// The steady clock keeps the deadline right when the system's time is changed during a wait.
int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The selection events of the clipboard's window; everything else stays
// queued in order for the next dispatch.
Bool IsClipboardEvent(Display*, XEvent* event, XPointer argument)
{
    // Runs inside XCheckIfEvent, so it must not call Xlib itself; the window comes in through the
    // argument pointer.
    Window window = *reinterpret_cast<Window*>(argument);
    return (event->type == SelectionNotify && event->xselection.requestor == window) ||
           (event->type == SelectionRequest && event->xselectionrequest.owner == window) ||
           (event->type == SelectionClear && event->xselectionclear.window == window);
}

// ISO Latin-1, the STRING target's character set; characters beyond it
// become '_', as elsewhere where a character has no form.
std::string Utf8ToLatin1(const std::string& utf8)
{
    std::u16string units = os::Utf8ToUtf16(utf8);
    std::string latin1;
    latin1.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        // A surrogate pair is one character and gives one '_': D83D DE00 is skipped as a whole,
        // while a lone surrogate gives its own '_'.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            ++i;
        latin1 += unit < 0x100 ? char(unit) : '_';
    }
    return latin1;
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::u16string units(latin1.begin(), latin1.end());
    // Where char is signed, the byte E9 widens to FFE9; the mask brings it back to 00E9, its code
    // point.
    for (char16_t& unit : units)
        unit &= 0xFF;
    return os::Utf16ToUtf8(units);
}

} // namespace

// XMaxRequestSize counts units of four bytes: 65535 of them give a limit of 65535 * 4 - 24 =
// 262116 bytes.
X11Clipboard::X11Clipboard(Display* display)
    : display_(display), clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      targets_(XInternAtom(display, "TARGETS", False)), utf8String_(XInternAtom(display, "UTF8_STRING", False)),
      incremental_(XInternAtom(display, "INCR", False)),
      limit_(size_t(XMaxRequestSize(display)) * 4 - ChangePropertyHeader)
{
    // The server keeps atoms once they are made, so a small fixed set is used in turn rather than
    // a new name for each request.
    for (int i = 0; i < TransferCount; ++i)
        transfers_[i] = XInternAtom(display, ("VANTREL_CLIPBOARD_" + std::to_string(i)).c_str(), False);
}

X11Clipboard::~X11Clipboard()
{
    // Needs the display still open; the connection resets the clipboard before it closes the
    // display.
    if (window_ != 0)
        XDestroyWindow(display_, window_);
}

// Made on first use and never mapped: it only has to own the selection, hold properties and
// receive events.
Window X11Clipboard::OwnWindow()
{
    if (window_ == 0)
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, 0, nullptr);
    return window_;
}

bool X11Clipboard::SetText(const std::string& utf8)
{
    Window window = OwnWindow();
    XSetSelectionOwner(display_, clipboard_, window, CurrentTime);
    // Taking a selection has no reply of its own, so the server is asked who owns it now; text_ is
    // kept only if that is us.
    owner_ = XGetSelectionOwner(display_, clipboard_) == window;
    text_ = owner_ ? utf8 : std::string();
    return owner_;
}

bool X11Clipboard::GetText(std::string& utf8)
{
    Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None)
        return false;
    // Our own text is copied directly, so limit_ does not apply to it.
    if (owner_ && owner == window_) {
        utf8 = text_;
        return true;
    }
    std::string bytes;
    Atom type = None;
    Reply reply = Request(utf8String_, bytes, type);
    // An owner that did not answer is not asked twice.
    if (reply == Reply::Refused)
        reply = Request(XA_STRING, bytes, type);
    // Even a refusal shows that the owner answers again, so HasText may ask it once more.
    if (reply != Reply::Silent && owner == silentOwner_)
        silentOwner_ = None;
    if (reply != Reply::Data)
        return false;
    // The type the owner stored decides the decoding, not the target asked for. On any failure
    // utf8 stays as the caller passed it.
    if (type == utf8String_)
        utf8 = bytes;
    else if (type == XA_STRING)
        utf8 = Latin1ToUtf8(bytes);
    else
        return false;
    return true;
}

bool X11Clipboard::HasText()
{
    Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None)
        return false;
    if (owner_ && owner == window_)
        return true;
    if (owner == silentOwner_)
        return false;
    std::string bytes;
    Atom type = None;
    Reply reply = Request(targets_, bytes, type);
    // Set anew by each question: an owner that answers, even with a refusal, is not remembered as
    // silent.
    silentOwner_ = reply == Reply::Silent ? owner : None;
    if (reply != Reply::Data || type != XA_ATOM)
        return false;
    // Format 32 comes back as longs, whatever their width.
    for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
        unsigned long target = 0;
        std::memcpy(&target, bytes.data() + i, sizeof target);
        if (target == utf8String_ || target == XA_STRING)
            return true;
    }
    return false;
}

// Fills bytes and type only when it returns Data. May run Handle while it waits, so owner_ and
// text_ can change during the call.
X11Clipboard::Reply X11Clipboard::Request(Atom target, std::string& bytes, Atom& type)
{
    Window window = OwnWindow();
    Atom transfer = transfers_[nextTransfer_];
    nextTransfer_ = (nextTransfer_ + 1) % TransferCount;
    // The name comes round again after eight requests; whatever an earlier one left there must not
    // be read as this answer.
    XDeleteProperty(display_, window, transfer);
    XConvertSelection(display_, clipboard_, target, transfer, window, CurrentTime);
    XFlush(display_);
    int64_t deadline = NowMilliseconds() + ClipboardWaitMilliseconds;
    for (;;) {
        XEvent event;
        while (XCheckIfEvent(display_, &event, &IsClipboardEvent, reinterpret_cast<XPointer>(&window))) {
            const XSelectionEvent& answer = event.xselection;
            // Requests to us as the owner, and late answers to requests
            // given up (they name other properties).
            if (event.type != SelectionNotify || (answer.property != None && answer.property != transfer)) {
                // Serving requests here lets a program that asks for our text meanwhile get it
                // without waiting for our own answer.
                Handle(event);
                continue;
            }
            // A refusal names no property, so only its selection and target tie it to this
            // request.
            if (answer.selection != clipboard_ || answer.target != target)
                continue;
            if (answer.property == None)
                return Reply::Refused;
            Atom actualType = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts four-byte units, hence the division. True deletes the property,
            // but only when the read reached its end.
            int status = XGetWindowProperty(display_, window, answer.property, 0, long(ReadLimit / 4), True,
                                            AnyPropertyType, &actualType, &format, &count, &after, &data);
            if (status != Success)
                return Reply::Silent;
            // Xlib hands format 32 out as longs.
            size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
            bool whole = after == 0 && actualType != incremental_;
            if (whole && data != nullptr)
                bytes.assign(reinterpret_cast<const char*>(data), size_t(count) * unit);
            if (data != nullptr)
                XFree(data);
            if (!whole) {
                // Pieces, or more than we take: as good as no answer.
                XDeleteProperty(display_, window, answer.property);
                return Reply::Silent;
            }
            // A property that is not there arrives with type None, which both callers turn down.
            type = actualType;
            return Reply::Data;
        }
        // Worked out afresh each turn, so unrelated events that wake the poll do not lengthen the
        // wait.
        int64_t remaining = deadline - NowMilliseconds();
        if (remaining <= 0)
            return Reply::Silent;
        pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
        // The result is not needed: after data, a signal or the timeout, the loop looks at the
        // queue once more before it checks the deadline.
        poll(&descriptor, 1, int(remaining));
    }
}

void X11Clipboard::Answer(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // The reply stays a refusal unless a branch below stores the data and names its property.
    reply.xselection.property = None;
    // Requestors of before the current conventions name no property.
    Atom property = request.property != None ? request.property : request.target;
    if (owner_ && request.selection == clipboard_) {
        if (request.target == targets_) {
            Atom offered[] = {targets_, utf8String_, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 3);
            reply.xselection.property = property;
        } else if (request.target == utf8String_ || request.target == XA_STRING) {
            std::string bytes = request.target == utf8String_ ? text_ : Utf8ToLatin1(text_);
            // The limit is checked after conversion, so a text may fit as STRING and not as
            // UTF8_STRING: "é" takes one byte there and two here.
            if (bytes.size() <= limit_) {
                XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
                reply.xselection.property = property;
            }
        }
    }
    // Sent in every case, so that the requestor is not left waiting, and after the property is
    // written, because the requestor reads it on this event.
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

// Called from the connection's dispatch and from Request's waiting loop; true means the event was
// ours, even if nothing had to be done.
bool X11Clipboard::Handle(const XEvent& event)
{
    if (window_ == 0)
        return false;
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner != window_)
            return false;
        Answer(event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.window != window_)
            return false;
        if (event.xselectionclear.selection == clipboard_) {
            // Another owner took over: from here on GetText and HasText ask that owner, and Answer
            // refuses requests still under way.
            owner_ = false;
            text_.clear();
        }
        return true;
    case SelectionNotify:
        if (event.xselection.requestor != window_)
            return false;
        // The late answer to a request that was given up.
        if (event.xselection.property != None)
            XDeleteProperty(display_, window_, event.xselection.property);
        return true;
    default:
        return false;
    }
}

} // namespace window
