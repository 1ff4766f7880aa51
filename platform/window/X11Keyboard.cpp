#include "platform/window/X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace window {

X11Keyboard::~X11Keyboard() { Close(); }

void X11Keyboard::Close()
{
    if (context_ != nullptr)
        XDestroyIC(context_);
    if (method_ != nullptr)
        XCloseIM(method_);
    context_ = nullptr;
    method_ = nullptr;
}

void X11Keyboard::Open(Display* display)
{
    // Without this a held key arrives as release and press pairs, which
    // look like the user typing it again.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    // The program's locale modifiers choose the method; without any, Xlib's
    // own, which needs no server and no filtering of events.
    method_ = XOpenIM(display, nullptr, nullptr, nullptr);
    if (method_ == nullptr)
        return;
    context_ = XCreateIC(method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, nullptr);
    if (context_ == nullptr) {
        XCloseIM(method_);
        method_ = nullptr;
    }
}

void X11Keyboard::Translate(XKeyEvent& native, Event& out)
{
    out.kind = native.type == KeyPress ? EventKind::KeyDown : EventKind::KeyUp;
    out.keycode = native.keycode;
    out.baseKeysym = uint32_t(XLookupKeysym(&native, 0));
    KeySym keysym = NoSymbol;
    char bytes[64];
    int length = XLookupString(&native, bytes, sizeof bytes, &keysym, nullptr);
    out.keysym = uint32_t(keysym);
    if (context_ != nullptr) {
        // The method looks up presses only; a release types what its
        // press typed.
        XKeyEvent press = native;
        press.type = KeyPress;
        Status status = 0;
        length = Xutf8LookupString(context_, &press, bytes, sizeof bytes, &keysym, &status);
        out.text = status == XLookupChars || status == XLookupBoth ? std::string(bytes, size_t(length)) : "";
        // X types DEL for Delete; the key edits and types nothing, as
        // KeyText has it.
        if (keysym == XK_Delete || keysym == XK_KP_Delete)
            out.text.clear();
    } else {
        // XLookupString's text is in the locale's character set: the
        // symbol's own rule gives UTF-8 whatever the locale.
        out.text = KeyText(out.keysym, native.state);
    }
    repeats_.Note(out);
}

} // namespace window
