/*
 * Receives file drops from other X programs by answering their client messages. Handle drives one
 * drag at a time: an enter records the source, the agreed version and whether a URI list is
 * offered, each position asks the caller's locate function for a receiver, and a drop fetches the
 * list, delivers it and reports the outcome. The drag's members are shared by these steps, and
 * Answer reads topLevel_ and version_ from them, so they must still be set when a reply goes out.
 * Separately, OfferProxy and WithdrawProxy manage the properties that send drags to a window
 * embedded in another program's.
 */
#include "platform/window/XdndTarget.h"

#include "platform/window/UriList.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace window {

namespace {

// Announced in the mark on the window, and the ceiling for the version agreed with a source.
constexpr long OurVersion = 5;
constexpr long OldestVersion = 3;
// Types read from a source's type list at most.
constexpr long MaxOfferedTypes = 256;

} // namespace

XdndTarget::XdndTarget(Display* display)
    : display_(display), aware_(XInternAtom(display, "XdndAware", False)),
      proxy_(XInternAtom(display, "XdndProxy", False)), wmState_(XInternAtom(display, "WM_STATE", False)),
      enter_(XInternAtom(display, "XdndEnter", False)), position_(XInternAtom(display, "XdndPosition", False)),
      status_(XInternAtom(display, "XdndStatus", False)), leave_(XInternAtom(display, "XdndLeave", False)),
      drop_(XInternAtom(display, "XdndDrop", False)), finished_(XInternAtom(display, "XdndFinished", False)),
      typeList_(XInternAtom(display, "XdndTypeList", False)),
      selection_(XInternAtom(display, "XdndSelection", False)),
      actionCopy_(XInternAtom(display, "XdndActionCopy", False)),
      uriList_(XInternAtom(display, "text/uri-list", False)), incr_(XInternAtom(display, "INCR", False)),
      property_(XInternAtom(display, "VANTREL_DROP", False))
{
}

void XdndTarget::MarkAware(Window topLevel, bool aware)
{
    if (aware) {
        // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so an
        // int32_t would not do here.
        long version = OurVersion;
        XChangeProperty(display_, topLevel, aware_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(display_, topLevel, aware_);
    }
}

// Reads just the first item. A missing property comes back with format 0 and no items and so gives
// 0, the same as a stored 0.
unsigned long XdndTarget::SingleValue(Window window, Atom property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display_, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        format == 32 && count == 1)
        value = *reinterpret_cast<const unsigned long*>(data);
    if (data != nullptr)
        XFree(data);
    return value;
}

// Climbs parent by parent, and a managed ancestor found later replaces an earlier one. With ours
// inside A, A inside B and B below the root, a WM_STATE on A alone gives A; with none on either,
// B. A window directly below the root has no ancestor to offer and gives None, which OfferProxy
// turns down.
Window XdndTarget::TopLevelAbove(Window ours) const
{
    Window managed = None, belowRoot = None;
    for (Window current = ours;;) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, current, &root, &parent, &children, &count))
            return None;
        if (children != nullptr)
            XFree(children);
        if (parent == None || parent == root)
            break;
        current = belowRoot = parent;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A read of length zero fetches no data; the type alone tells whether the property exists.
        if (XGetWindowProperty(display_, current, wmState_, 0, 0, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            type != None)
            managed = current;
        if (data != nullptr)
            XFree(data);
    }
    return managed != None ? managed : belowRoot;
}

bool XdndTarget::OfferProxy(Window ours, Window topLevel)
{
    if (topLevel == None)
        return false;
    unsigned long named = SingleValue(topLevel, proxy_);
    // Goes on when the window already names ours, or when it has neither a proxy nor a mark of its
    // own. Anything else belongs to another receiver and is left alone.
    if (named != ours && (named != 0 || SingleValue(topLevel, aware_) != 0))
        return false;
    // The proxy names itself, which tells sources it is a live proxy.
    long proxy = long(ours);
    // Our own window is set up first, so that a source following the top-level window's proxy
    // finds one that already names itself.
    XChangeProperty(display_, ours, proxy_, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&proxy),
                    1);
    XChangeProperty(display_, topLevel, proxy_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&proxy), 1);
    MarkAware(topLevel, true);
    XFlush(display_);
    return true;
}

void XdndTarget::WithdrawProxy(Window ours, Window topLevel)
{
    // Another program may have put its own proxy there since; then its properties stay.
    if (SingleValue(topLevel, proxy_) != ours)
        return;
    XDeleteProperty(display_, topLevel, proxy_);
    XDeleteProperty(display_, topLevel, aware_);
    XFlush(display_);
}

// With source_ cleared, Handle ignores positions, leaves and drops until the next enter.
void XdndTarget::Reset()
{
    source_ = None;
    topLevel_ = None;
    outer_ = None;
    version_ = 0;
    offered_ = false;
    place_.reset();
}

bool XdndTarget::OffersUriList(const XClientMessageEvent& enter) const
{
    // A clear lowest bit means that the message itself carries the types, in words 2 to 4, with
    // unused places left 0.
    if ((enter.data.l[1] & 1) == 0) {
        for (int i = 2; i < 5; ++i)
            if (Atom(enter.data.l[i]) == uriList_)
                return true;
        return false;
    }
    // More than three types: the source lists them on its window.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool offered = false;
    if (XGetWindowProperty(display_, Window(enter.data.l[0]), typeList_, 0, MaxOfferedTypes, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* types = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !offered; ++i)
            offered = Atom(types[i]) == uriList_;
    }
    if (data != nullptr)
        XFree(data);
    return offered;
}

void XdndTarget::Answer(Window source, Atom type, long accepted, long action)
{
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    // The source knows the window it dragged over, so a proxied drag is answered in that window's
    // name and not in ours.
    reply.xclient.data.l[0] = long(topLevel_);
    if (type == status_) {
        // Bit 1: positions are wanted everywhere, as windows below differ.
        reply.xclient.data.l[1] = accepted | 2;
        // Words 2 and 3 stay 0, an empty rectangle. Word 1 is 3 for a position that is taken and 2
        // for one that is refused.
        reply.xclient.data.l[4] = version_ >= 2 && accepted != 0 ? action : None;
    } else if (version_ >= 5) {
        // Only version 5 carries the outcome in the finished message; for older sources these
        // words stay 0.
        reply.xclient.data.l[1] = accepted;
        reply.xclient.data.l[2] = accepted != 0 ? action : None;
    }
    XSendEvent(display_, source, False, NoEventMask, &reply);
    XFlush(display_);
}

// Blocks until the source answers or the time runs out. Gives nothing on a timeout, a refusal, an
// incremental transfer, or a list that is too long or not made of bytes.
std::optional<std::string> XdndTarget::FetchList(Window requestor, Time time)
{
    // Data left from an earlier transfer must not be taken for this answer.
    XDeleteProperty(display_, requestor, property_);
    XConvertSelection(display_, selection_, uriList_, property_, requestor, time);
    XFlush(display_);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DropDataWaitMilliseconds);
    XEvent notice;
    // The queue is checked before each wait, because an event that Xlib has already read no longer
    // makes the socket readable.
    for (;;) {
        // Only the answer is taken: every other event stays queued in order.
        if (XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &notice) &&
            notice.xselection.selection == selection_)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        // Any traffic on the connection ends the wait early, so the time left is worked out anew
        // on each round.
        pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
        poll(&descriptor, 1, int(left.count()));
    }
    // The source could not or would not convert the selection.
    if (notice.xselection.property == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> list;
    // The length counts 4-byte units: 4194304 bytes are 1048576 units. Bytes remaining after that
    // mean a list over the limit, which is dropped whole and not cut short.
    if (XGetWindowProperty(display_, requestor, property_, 0, MaxDropListBytes / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        type != incr_ && format == 8 && after == 0)
        list.emplace(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    // The read above deletes the property only when it reached the end, so an overlong list is
    // cleared here.
    XDeleteProperty(display_, requestor, property_);
    return list;
}

bool XdndTarget::Handle(const XClientMessageEvent& message, Window outer, const Locate& locate,
                        const Deliver& deliver)
{
    Atom type = message.message_type;
    if (type != enter_ && type != position_ && type != leave_ && type != drop_)
        return false;
    // The type is one of the protocol's, so the message counts as handled though nothing can be
    // read from it.
    if (message.format != 32)
        return true;
    auto source = Window(message.data.l[0]);
    if (type == enter_) {
        // A new enter replaces a drag whose leave never came.
        Reset();
        // The version sits in the top byte: 0x05000001 is version 5 with the type list on the
        // source's window.
        int version = int(message.data.l[1] >> 24 & 0xFF);
        if (version < OldestVersion)
            return true;
        source_ = source;
        topLevel_ = message.window;
        outer_ = outer;
        version_ = int(std::min<long>(version, OurVersion));
        offered_ = OffersUriList(message);
        return true;
    }
    // Messages of a drag that was refused, replaced or already ended stop here, without an answer.
    if (source == None || source != source_ || message.window != topLevel_ || outer != outer_)
        return true;
    if (type == position_) {
        // The root position is packed as x in the upper 16 bits and y in the lower: 0x006400C8 is
        // 100, 200. The casts to int16_t below bring back negative values, so 0xFFF6 becomes -10.
        auto rootX = int32_t(message.data.l[2] >> 16 & 0xFFFF);
        auto rootY = int32_t(message.data.l[2] & 0xFFFF);
        // The drop carries no position of its own, so the place found for the last one is where it
        // goes.
        place_ = offered_ ? locate(outer_, int16_t(rootX), int16_t(rootY)) : std::nullopt;
        Answer(source_, status_, place_ ? 1 : 0, long(actionCopy_));
        return true;
    }
    if (type == leave_) {
        Reset();
        return true;
    }
    // The drop: the list is fetched now, while the source waits for our end,
    // onto our own window (the answer goes to the client that made it).
    std::optional<std::string> list;
    // The drop's own timestamp asks for the selection as it stood at that moment.
    if (place_)
        list = FetchList(outer_, version_ >= 1 ? Time(message.data.l[2]) : CurrentTime);
    std::vector<std::string> names = list ? ParseUriList(*list) : std::vector<std::string>{};
    bool taken = false;
    // Names come only from a fetched list, and a list is fetched only with a place, so place_
    // holds a value in here.
    if (!names.empty()) {
        Event event;
        event.kind = EventKind::Drop;
        event.window = place_->window;
        event.x = place_->x;
        event.y = place_->y;
        event.names = std::move(names);
        // The delivery may run a nested loop that sees other drags: this
        // one's parties are kept for the answer.
        Window source = source_;
        Window topLevel = topLevel_;
        int version = version_;
        // Cleared before the delivery, so that a nested call of Handle starts without a drag;
        // place_ has been copied into the event by now.
        Reset();
        taken = deliver(event);
        source_ = source;
        topLevel_ = topLevel;
        version_ = version;
    }
    // Sent for a failed or refused drop as well, since the source waits for it to end the drag.
    Answer(source_, finished_, taken ? 1 : 0, long(actionCopy_));
    Reset();
    return true;
}

} // namespace window
