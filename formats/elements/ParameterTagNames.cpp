/*
 * Numeric parameter tags and the texts that stand for them in stored automation are translated
 * here in both directions by linear scans over two constant tables. Going from tag to text uses
 * the first table alone, while going from text to tag tries the first table and then the older
 * names. A document with an older name is therefore written back with the current one: "dl_send"
 * reads as 79, and 79 gives "sendlevel_0".
 */
#include "formats/elements/ParameterTagNames.h"

#include <cstring>
#include <utility>

namespace {

// Each tag and each name stands here once, so the two lookups undo each other. The gaps in the
// numbering are tags without a name. With a repeated tag or name the first entry would win, since
// both scans stop at the first match.
constexpr std::pair<int32_t, const char*> TagNames[] = {
    {2, "smooth"},
    {3, "formant"},
    {4, "speed"},
    {5, "grain_length"},
    {6, "slice_attack"},
    {7, "slice_release"},
    {8, "transient_size"},
    {12, "insert_effect_output_gain"},
    {15, "cutoff"},
    {16, "resonance"},
    {18, "filter_shiftB"},
    {19, "filter_shiftC"},
    {20, "filter_resB"},
    {21, "filter_resC"},
    {22, "filter_typeA"},
    {23, "filter_typeB"},
    {24, "filter_typeC"},
    {25, "filter_bypA"},
    {26, "filter_bypB"},
    {27, "filter_bypC"},
    {28, "filter_gain"},
    {31, "freq1"},
    {32, "bw1"},
    {33, "gain1"},
    {34, "freq2"},
    {35, "bw2"},
    {36, "gain2"},
    {37, "freq3"},
    {38, "bw3"},
    {39, "gain3"},
    {43, "drive"},
    {44, "damping"},
    {47, "bits"},
    {48, "frequency"},
    {49, "noiseLevel"},
    {50, "noiseColor"},
    {53, "stereo"},
    {57, "shape"},
    {60, "comp_attack"},
    {61, "comp_decay"},
    {62, "threshold"},
    {63, "ratio"},
    {70, "sp_offset_distance"},
    {71, "sp_offset_azimuth"},
    {72, "sp_offset_x"},
    {73, "sp_offset_y"},
    {74, "sp_lfe_volume"},
    {75, "sp_size"},
    {76, "sp_divergence"},
    {79, "sendlevel_0"},
    {80, "sendlevel_1"},
    {81, "sendlevel_2"},
    {82, "sendlevel_3"},
    {83, "sendlevel_4"},
    {84, "sendlevel_5"},
    {85, "sendlevel_6"},
    {86, "sendlevel_7"},
    {91, "send_effect_output_gain"},
    {92, "send_effect_dry_level"},
    {95, "ch_depth"},
    {96, "ch_speed"},
    {97, "ch_phase"},
    {100, "fl_depth"},
    {101, "fl_speed"},
    {102, "fl_phase"},
    {103, "fl_feedback"},
    {104, "fl_color"},
    {107, "ph_depth"},
    {108, "ph_speed"},
    {109, "ph_phase"},
    {110, "ph_feedback"},
    {116, "rv_predelay"},
    {117, "rv_size"},
    {118, "rv_colour"},
    {119, "rv_stereo"},
    {120, "rv_damping"},
    {123, "dl_time"},
    {124, "dl_damping"},
    {125, "dl_pan"},
    {126, "dl_feedback"},
    {129, "irc_predelay"},
    {130, "irc_length_ratio_er"},
    {131, "irc_freq_lowpass_er"},
    {132, "irc_freq_highpass_er"},
    {133, "irc_length_ratio_lr"},
    {134, "irc_freq_lowpass_lr"},
    {135, "irc_freq_highpass_lr"},
    {138, "volume"},
    {139, "pan"},
    {140, "tune"},
    {142, "container_volume"},
    {143, "container_pan"},
    {144, "container_aux_level_0"},
    {145, "container_aux_level_1"},
    {146, "container_aux_level_2"},
    {147, "container_aux_level_3"},
    {151, "atk_curve"},
    {152, "attack"},
    {153, "hold"},
    {154, "decay"},
    {155, "sustain"},
    {156, "release"},
    {159, "decay1"},
    {160, "break"},
    {161, "decay2"},
    {164, "glide_coef"},
    {167, "lfo_delay"},
    {168, "lfo_sine"},
    {169, "lfo_rect"},
    {170, "lfo_tri"},
    {171, "lfo_saw"},
    {172, "lfo_rand"},
    {175, "envf_attack"},
    {176, "envf_release"},
    {177, "envf_gain_boost"},
    {178, "envf_adaption"},
    {181, "intmod_intensity"},
    {182, "intmod_frequency"},
    {183, "intmod_pulsewidth"},
    {187, "extmod_intensity"},
};

// Names of older documents, read only.
constexpr std::pair<int32_t, const char*> OlderNames[] = {
    {12, "dist_output"}, {12, "lowfi_output"}, {12, "stereo_output"}, {12, "waveshaper_output"},
    {12, "compressor_output"}, {91, "fl_return"}, {91, "ch_return"}, {91, "ph_return"},
    {91, "rv_return"}, {91, "dl_return"}, {79, "dl_send"}, {80, "ch_send"},
    {81, "fl_send"}, {82, "ph_send"}, {83, "rv_send"},
};

} // namespace

const char* GetParameterTagName(int32_t tag)
{
    // The answer points to a string literal, so it stays valid for the whole run and must not be
    // freed.
    for (const auto& [t, name] : TagNames)
        if (t == tag)
            return name;
    // Tags in the gaps, such as 9 or 10, end here; a caller has to test for null before using the
    // answer as text.
    return nullptr;
}

int32_t GetParameterTagByName(const char* name)
{
    // strcmp must not be given null, so a missing name is answered like an unknown one.
    if (name == nullptr)
        return 0;
    // The current names come first, so a text added to both tables would take its current tag.
    for (const auto& [tag, known] : TagNames)
        if (std::strcmp(known, name) == 0)
            return tag;
    // Several older names share a tag and cannot be told apart afterwards: "rv_return" and
    // "dl_return" both give 91.
    for (const auto& [tag, older] : OlderNames)
        if (std::strcmp(older, name) == 0)
            return tag;
    // Neither table uses tag 0, so this answer cannot be mistaken for a match.
    return 0;
}
