#include "VantrelUI/forms/FormControlBindings.h"

#include <algorithm>
#include <array>

namespace {

// (form, control, parameter, sync parameter), each commented with the
// parameter's display name or, for ids without one, the control and its
// caption on the form.
constexpr std::array<FormControlBinding, 258> Bindings = {{
    {63, 100, 144, 0},   // Aux Send 1
    {63, 101, 145, 0},   // Aux Send 2
    {63, 102, 146, 0},   // Aux Send 3
    {63, 103, 147, 0},   // Aux Send 4

    {32, 23, 233, 0},    // ButtonMenu "Always"
    {32, 26, 243, 0},    // ButtonMenu "And"

    {12, 1, 79, 0},      // Level 1
    {12, 2, 80, 0},      // Level 2
    {12, 3, 81, 0},      // Level 3
    {12, 4, 82, 0},      // Level 4
    {12, 11, 248, 0},    // Switch "Byp."

    {97, 1, 79, 0},      // Level 1
    {97, 2, 80, 0},      // Level 2
    {97, 3, 81, 0},      // Level 3
    {97, 4, 82, 0},      // Level 4
    {97, 14, 83, 0},     // Level 5
    {97, 13, 84, 0},     // Level 6
    {97, 12, 85, 0},     // Level 7
    {97, 8, 86, 0},      // Level 8
    {97, 11, 248, 0},    // Switch "Bypass"

    {105, 36, 95, 0},    // Depth
    {105, 14, 96, 278},  // Speed
    {105, 26, 97, 0},    // Phase
    {105, 34, 91, 0},    // Return
    {105, 101, 91, 0},   // Return
    {105, 100, 92, 0},   // Dry
    {105, 11, 276, 0},   // Switch "Byp."

    {106, 36, 100, 0},   // Depth
    {106, 2, 101, 279},  // Speed
    {106, 3, 102, 0},    // Phase
    {106, 26, 103, 0},   // Feedb.
    {106, 14, 104, 0},   // Colour
    {106, 34, 91, 0},    // Return
    {106, 101, 91, 0},   // Return
    {106, 100, 92, 0},   // Dry
    {106, 11, 276, 0},   // Switch "Byp."

    {107, 36, 107, 0},   // Depth
    {107, 2, 108, 280},  // Speed
    {107, 3, 109, 0},    // Phase
    {107, 26, 110, 0},   // Feedb.
    {107, 34, 91, 0},    // Return
    {107, 101, 91, 0},   // Return
    {107, 100, 92, 0},   // Dry
    {107, 11, 276, 0},   // Switch "Byp."

    {182, 36, 113, 0},   // Gain
    {182, 34, 91, 0},    // Return
    {182, 101, 91, 0},   // Return
    {182, 100, 92, 0},   // Dry
    {182, 11, 276, 0},   // Switch "Byp."

    {108, 36, 123, 281}, // Time
    {108, 14, 124, 0},   // Damping
    {108, 26, 125, 0},   // Pan
    {108, 3, 126, 0},    // Feedb.
    {108, 34, 91, 0},    // Return
    {108, 101, 91, 0},   // Return
    {108, 100, 92, 0},   // Dry
    {108, 11, 276, 0},   // Switch "Byp."

    {109, 36, 116, 0},   // Pre Dly.
    {109, 2, 117, 0},    // Size
    {109, 3, 118, 0},    // Colour
    {109, 14, 120, 0},   // Damping
    {109, 26, 119, 0},   // Stereo
    {109, 34, 91, 0},    // Return
    {109, 101, 91, 0},   // Return
    {109, 100, 92, 0},   // Dry
    {109, 11, 276, 0},   // Switch "Byp."

    {75, 14, 129, 0},    // Pre Dly.
    {75, 30, 133, 0},    // IR Size
    {75, 12, 134, 0},    // LowPass
    {75, 3, 135, 0},     // HighPass
    {75, 21, 285, 0},    // Switch "Auto Gain"
    {75, 36, 286, 0},    // Switch "Off"
    {75, 51, 282, 0},    // Switch "Reverse"
    {75, 7, 288, 0},     // ButtonMenu "Latency"
    {75, 48, 91, 0},     // Return
    {75, 101, 91, 0},    // Return
    {75, 100, 92, 0},    // Dry
    {75, 11, 276, 0},    // Switch "Bypass"

    {112, 12, 70, 0},    // Dist.
    {112, 3, 71, 0},     // Angle
    {112, 14, 72, 0},    // X Shift
    {112, 15, 73, 0},    // Y Shift
    {112, 26, 74, 0},    // LFE
    {112, 25, 75, 0},    // Size
    {112, 30, 76, 0},    // Diverg.
    {112, 35, 256, 0},   // Switch "Air Absorption"
    {112, 21, 257, 0},   // Switch "Delay Effect"
    {112, 36, 258, 0},   // Switch "Doppler Effect"
    {112, 19, 264, 0},   // ButtonMenu
    {112, 66, 263, 0},   // ButtonMenu "Algorithm"
    {112, 24, 12, 0},    // Output
    {112, 11, 248, 0},   // Switch "Bypass"

    {13, 25, 197, 0},    // ButtonMenu "Omni"
    {13, 2, 140, 0},     // Tune
    {13, 16, 223, 0},    // ButtonMenu "Sampler"
    {13, 17, 203, 0},    // Switch "Tracking"
    {13, 18, 204, 0},    // Switch "Release Trigger"
    {13, 60, 205, 0},    // ValueEditEx
    {13, 50, 195, 0},    // Switch "Reverse"
    {13, 35, 206, 0},    // Switch "note mono"
    {13, 2000, 212, 0},  // ButtonMenu "Standard"

    {27, 25, 197, 0},    // ButtonMenu "Omni"
    {27, 2, 140, 0},     // Tune
    {27, 16, 223, 0},    // ButtonMenu "Sampler"
    {27, 17, 203, 0},    // Switch "Tracking"
    {27, 18, 204, 0},    // Switch "Release Trigger"
    {27, 60, 205, 0},    // ValueEditEx
    {27, 50, 195, 0},    // Switch "Reverse"
    {27, 35, 206, 0},    // Switch "Monophonic"
    {27, 24, 4, 227},    // Speed
    {27, 38, 226, 0},    // Switch "Legato"
    {27, 20, 229, 0},    // ButtonMenu "Grain Size:"

    {14, 2, 138, 0},     // Volume
    {14, 3, 139, 0},     // Pan
    {14, 17, 196, 0},    // ButtonMenu "Output"

    {55, 29, 202, 0},    // ButtonMenu "V. Group: V01"
    {55, 95, 0, 0},      // ValueEditEx
    {55, 96, 0, 0},      // ValueEditEx

    {27, 23, 2, 0},      // Smooth
    {27, 32, 3, 0},      // Formant

    {36, 14, 325, 0},    // Switch "Active"
    {36, 7, 324, 0},     // ValueEditEx
    {36, 8, 318, 0},     // ValueEditEx
    {36, 26, 317, 0},    // ButtonMenu "***"
    {36, 13, 319, 0},    // ValueEditEx
    {36, 2, 0, 0},       // ComboFader

    {174, 36, 182, 298}, // Freq.
    {174, 21, 299, 0},   // Switch "Retrigger"
    {174, 25, 310, 0},   // Switch "One Shot"
    {174, 2, 312, 0},    // ValueEditEx
    {174, 11, 295, 0},   // Switch "Bypass"

    {171, 2, 164, 314},  // Speed
    {171, 19, 313, 0},   // ButtonMenu "Time"
    {171, 11, 295, 0},   // Switch "Byp"

    {170, 21, 299, 0},   // Switch "Retrigger"
    {170, 25, 309, 0},   // Switch "Tempo Sync"
    {170, 11, 295, 0},   // Switch "Bypass"

    {169, 2, 175, 0},    // Attack
    {169, 3, 176, 0},    // Decay
    {169, 14, 177, 0},   // Gain
    {169, 18, 178, 0},   // Adapt
    {169, 11, 295, 0},   // Switch "Byp"

    {166, 20, 151, 0},   // Curve
    {166, 2, 152, 302},  // Attack
    {166, 12, 154, 303}, // Decay
    {166, 3, 153, 304},  // Hold
    {166, 26, 155, 0},   // Sustain
    {166, 34, 156, 305}, // Release
    {166, 21, 299, 0},   // Switch "Retrigger"
    {166, 11, 295, 0},   // Switch "Bypass"

    {168, 2, 159, 306},  // Decay 1
    {168, 3, 160, 0},    // Break
    {168, 14, 161, 307}, // Decay 2
    {168, 21, 299, 0},   // Switch "Retrigger"
    {168, 11, 295, 0},   // Switch "Byp"

    {172, 2, 182, 298},  // Freq.
    {172, 3, 167, 301},  // Fade in
    {172, 14, 183, 0},   // Pulsew.
    {172, 21, 299, 0},   // Switch "Retrigger"
    {172, 19, 294, 0},   // ButtonMenu "Time"
    {172, 11, 295, 0},   // Switch "Byp"

    {173, 2, 182, 298},  // Freq.
    {173, 3, 167, 301},  // Fade in
    {173, 14, 183, 0},   // Pulsew.
    {173, 36, 168, 0},   // Sine
    {173, 20, 169, 0},   // Rect.
    {173, 40, 170, 0},   // Tri.
    {173, 26, 171, 0},   // Saw.
    {173, 34, 172, 0},   // Rand.
    {173, 21, 299, 0},   // Switch "Retrigger"
    {173, 19, 294, 0},   // ButtonMenu "Time"
    {173, 11, 295, 0},   // Switch "Bypass"

    {16, 1, 15, 0},      // Cutoff
    {16, 2, 16, 0},      // Reso.
    {16, 4, 25, 0},      // Amt. 1
    {16, 12, 26, 0},     // Amt. 2
    {16, 44, 27, 0},     // Amt. 3
    {16, 32, 18, 0},     // Shift 2
    {16, 48, 19, 0},     // Shift 3
    {16, 36, 20, 0},     // Reso. 2
    {16, 52, 21, 0},     // Reso. 3
    {16, 3, 22, 0},      // Type 1
    {16, 40, 23, 0},     // Type 2
    {16, 56, 24, 0},     // Type 3
    {16, 61, 28, 0},     // Gain
    {16, 11, 248, 0},    // Switch "Bypass"

    {17, 2, 31, 0},      // Freq. 1
    {17, 3, 32, 0},      // Bandw. 1
    {17, 12, 33, 0},     // Gain 1
    {17, 11, 248, 0},    // Switch "Byp."

    {19, 2, 31, 0},      // Freq. 1
    {19, 3, 32, 0},      // Bandw. 1
    {19, 12, 33, 0},     // Gain 1
    {19, 20, 34, 0},     // Freq. 2
    {19, 14, 35, 0},     // Bandw. 2
    {19, 32, 36, 0},     // Gain 2
    {19, 11, 248, 0},    // Switch "Bypass"

    {18, 2, 31, 0},      // Freq. 1
    {18, 3, 32, 0},      // Bandw. 1
    {18, 12, 33, 0},     // Gain 1
    {18, 20, 34, 0},     // Freq. 2
    {18, 14, 35, 0},     // Bandw. 2
    {18, 32, 36, 0},     // Gain 2
    {18, 40, 37, 0},     // Freq. 3
    {18, 36, 38, 0},     // Bandw. 3
    {18, 44, 39, 0},     // Gain 3
    {18, 11, 248, 0},    // Switch "Bypass"

    {15, 2, 15, 0},      // Cutoff
    {15, 3, 16, 0},      // Reso.
    {15, 11, 248, 0},    // Switch "Byp."

    {24, 2, 62, 0},      // Thresh.
    {24, 3, 63, 0},      // Ratio
    {24, 4, 60, 0},      // Attack
    {24, 5, 61, 0},      // Release
    {24, 12, 12, 0},     // Output
    {24, 19, 251, 0},    // ButtonMenu "***"
    {24, 21, 250, 0},    // Switch "St. Link"
    {24, 11, 248, 0},    // Switch "Byp."

    {79, 12, 12, 0},     // Output
    {79, 20, 252, 0},    // Switch "Phase Invert"
    {79, 21, 253, 0},    // Switch "Pan  L <> R"
    {79, 11, 248, 0},    // Switch "Byp."

    {181, 12, 12, 0},    // Output
    {181, 36, 66, 0},    // In Gain
    {181, 14, 67, 0},    // Release
    {181, 11, 248, 0},   // Switch "Byp."

    {21, 2, 43, 0},      // Drive
    {21, 3, 44, 0},      // Damping
    {21, 12, 12, 0},     // Output
    {21, 19, 249, 0},    // ButtonMenu "***"
    {21, 11, 248, 0},    // Switch "Byp."

    {23, 2, 47, 0},      // Bits
    {23, 3, 48, 0},      // S.Rate
    {23, 4, 49, 0},      // Noise
    {23, 5, 50, 0},      // N.Color
    {23, 12, 12, 0},     // Output
    {23, 11, 248, 0},    // Switch "Byp."

    {25, 2, 53, 0},      // Spread
    {25, 4, 54, 0},      // Pan
    {25, 20, 254, 0},    // Switch "Pseudo Stereo"
    {25, 12, 12, 0},     // Output
    {25, 11, 248, 0},    // Switch "Byp."

    {22, 2, 57, 0},      // Satur.
    {22, 12, 12, 0},     // Output
    {22, 11, 248, 0},    // Switch "Byp."

    {134, 32, 140, 0},   // Tune
    {134, 100, 138, 0},  // Volume
    {134, 101, 139, 0},  // Pan
    {134, 17, 197, 0},   // ButtonMenu "Omni"

    {148, 100, 138, 0},  // Volume
    {148, 101, 139, 0},  // Pan

    {114, 100, 142, 0},  // Volume
    {114, 101, 143, 0},  // Pan
    {114, 17, 197, 0},   // ButtonMenu "Omni"

    {153, 100, 142, 0},  // Volume
    {153, 101, 143, 0},  // Pan

    {RouterIntensityBindingForm, 0, 181, 0}, // Intensity
    {RouterIntensityBindingForm, 1, 187, 0}, // Intensity
}};

// Forms whose controls their panels bind in code; none of them has a row.
constexpr std::array<int32_t, 32> UnboundForms = {
    113, 161, 158, 190, 70, 74, 71, 72, 73, 33, 34, 62, 77, 89, 88, 91,
    130, 175, 3, 37, 66, 78, 94, 103, 180, 183, 184, 185, 186, 188, 57, 80,
};

// The maximum-voices field of the bank container and the instrument header,
// which the views change through the engine's operations.
constexpr int32_t InstContainerForm = 114;
constexpr int32_t InstHeaderForm = 134;
constexpr int32_t MaxVoicesControl = 60;

} // namespace

std::span<const FormControlBinding> GetFormControlBindings() { return Bindings; }

void LookupFormControlParameter(int32_t formId, int32_t controlId, int32_t* parameterId, int32_t* syncParameterId)
{
    *parameterId = 0;
    *syncParameterId = 0;
    if (std::find(UnboundForms.begin(), UnboundForms.end(), formId) != UnboundForms.end())
        return;
    if ((formId == InstContainerForm || formId == InstHeaderForm) && controlId == MaxVoicesControl)
        return;
    for (const FormControlBinding& row : Bindings) {
        if (row.formId == formId && row.controlId == controlId) {
            *parameterId = row.parameterId;
            *syncParameterId = row.syncParameterId;
            return;
        }
    }
}
