#pragma once
// One line of editable text drawn with its caret and its selection in three
// parts (before, selected, after), the view scrolled by whole characters so
// that the caret stays inside the box. The text field and the value field
// draw their edit line with it.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Fields/LineEdit.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

struct LineEditLook {
    // The box inside the insets: origin, usable width and height.
    int32_t left = 0, top = 0, width = 0, height = 0;
    // No selection is drawn beyond it.
    int32_t right = 0;
    uint32_t horizontalAlignment = 0;
    uint32_t verticalAlignment = 0;
    // An edit runs: the caret is kept in view (and drawn when shown).
    bool editing = false;
    bool caretShown = false;
    // The value field's line: only centring applies, horizontally before
    // the view scrolls (also when the text is wider than the box), and an
    // empty text has its caret at the box's left edge.
    bool centreOnly = false;
};

// The font's measures of a line (up to a line feed); without a font every
// character is 8 pixels wide.
int32_t MeasureText(const Font* font, const char* text, int32_t length);
int32_t CharIndexAtX(const Font* font, const char* text, int32_t x);

// Draws `drawn` (the text as shown, stars for a password); edit.firstVisible
// follows the caret and is kept.
void DrawLineEdit(OV::UIA::Image& image, Font& font, const LineEditLook& look, const std::string& drawn,
                  LineEdit& edit);

} // namespace OV::VGX
