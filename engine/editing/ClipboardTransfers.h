#pragma once
// Zone and group copy and paste through the user's clipboard, under the
// formats "__Vantrel2_clp_zone_" and "__Vantrel2_clp_group_": any process
// that registers the same names reads the same blocks.

class ClipboardContents;

// Registers both formats; the module's start-up calls it, and the
// transfers register them too should it not have run.
void RegisterClipboardFormats();

struct ZoneClipboard {
    // Places the zone block built from the holder's zone records and slice
    // entries, replacing every format on the clipboard, then empties the
    // holder. False, the clipboard untouched, without zone records or when
    // the clipboard cannot be opened or written.
    static bool Copy(ClipboardContents& contents);
    // Fills the emptied holder from the zone block on the clipboard; false
    // without one, or when the block is refused (the holder then empty).
    static bool Paste(ClipboardContents& contents);
};

struct GroupClipboard {
    static bool Copy(ClipboardContents& contents);
    static bool Paste(ClipboardContents& contents);
};
