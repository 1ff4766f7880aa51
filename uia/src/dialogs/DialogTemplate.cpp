/*
 * Turns creation params into a dialog template and converts between pixels and dialog units.
 * BuildDialogTemplate starts from the template's defaults and overrides position, size and title
 * only where the params' mask marks them as given; positions round toward zero, while sizes round
 * up through ToUnitsHolding.
 */
#include "uia/src/dialogs/DialogTemplate.h"

#include "uia/src/windows/NativeWindowPeer.h"

#include <algorithm>
#include <string_view>

namespace OV::UIA {

namespace {

// A template's coordinates are signed 16-bit fields.
int32_t Held(int64_t units) { return int32_t(std::clamp<int64_t>(units, -32768, 32767)); }

// Units of 1/`perBase` of `base` pixels.
int32_t ToUnits(int64_t pixels, int32_t perBase, int32_t base) { return Held(pixels * perBase / base); }

// Enough units to hold the pixels (at least one).
int32_t ToUnitsHolding(int32_t pixels, int32_t perBase, int32_t base)
{
    // Widened to 64 bits before multiplying, so a large pixel count cannot overflow. For 301
    // pixels across, (301 * 4 + 7) / 8 gives 151 units, or 302 pixels, where ToUnits would give
    // 150 and lose one.
    int64_t scaled = int64_t(std::max(pixels, 1)) * perBase;
    return Held((scaled + base - 1) / base);
}

} // namespace

int32_t HorizontalDialogUnits(int32_t pixels) { return ToUnits(pixels, 4, DialogBaseUnitX); }
int32_t VerticalDialogUnits(int32_t pixels) { return ToUnits(pixels, 8, DialogBaseUnitY); }
int32_t HorizontalDialogPixels(int32_t units) { return units * DialogBaseUnitX / 4; }
int32_t VerticalDialogPixels(int32_t units) { return units * DialogBaseUnitY / 8; }

DialogTemplate BuildDialogTemplate(const WindowParams& params)
{
    DialogTemplate layout;
    // Centring is the default and is taken back below when a position is given.
    layout.style = DialogStyleCentred | ((params.flags & DialogNoCaption) ? StylePopup : StyleCaption);
    if (!(params.flags & DialogNoFrameStyle))
        layout.style |= (params.flags & DialogResizable) ? StyleThickFrame : DialogStyleModalFrame;
    if (params.flags & DialogSystemMenu)
        layout.style |= StyleSystemMenu;
    if (params.mask & ParamPosition) {
        layout.style &= ~DialogStyleCentred;
        layout.x = ToUnits(params.rect.left, 4, DialogBaseUnitX);
        layout.y = ToUnits(params.rect.top, 8, DialogBaseUnitY);
    }
    if (params.mask & ParamSize) {
        layout.width = ToUnitsHolding(params.rect.Width(), 4, DialogBaseUnitX);
        layout.height = ToUnitsHolding(params.rect.Height(), 8, DialogBaseUnitY);
    }
    if (params.mask & ParamTitle)
        layout.title.assign(params.GetTitle(), std::min(std::string_view(params.GetTitle()).size(), DialogTitleLimit));
    return layout;
}

} // namespace OV::UIA
