#pragma once
// A switch of a row of choices (option pages, rack pages, AUX) shows
// whether it is lit by its value and by its caption's font.

#include <cstdint>

namespace OV::VGX {
class SwitchControl;
}

// Fonts of a lit and an unlit switch caption.
constexpr int32_t LitSwitchFont = 15;
constexpr int32_t UnlitSwitchFont = 24;

// Lit: value 1 and the lit font; else value 0 and the unlit font. Nothing
// for null.
void LightSwitch(OV::VGX::SwitchControl* control, bool lit);
