/*
 * Maps the script language's predefined names to ids and back, and supplies the values of the
 * constants among them. Ids run through two tables joined end to end, constants first and run-time
 * variables after, so an id alone tells which sort a name is. A hash index over both tables is
 * computed by the compiler, so lookups by name or id work without any set-up. Only the array of
 * constant values is filled at run time, and InitBuiltinConstantTable must run before it is read.
 */
#include "script/ScriptBuiltinNames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

// Indexed by the same id that LookupBuiltinName returns for a constant. Until
// InitBuiltinConstantTable has run every entry is 0, so $MARK_1, id 6, would read as 0 instead of
// 2.
int32_t BuiltinConstantValues[BuiltinConstantCount] = {};

namespace {

// An entry's position is its id. Inserting one moves the ids of all entries after it and of every
// run-time variable, so anything that relies on fixed ids must change with it.
struct BuiltinConstant {
    // The leading $ or % is part of the name and takes part in hashing and comparison.
    const char* name;
    // Values are not unique ($ALL_EVENTS and $ALL_GROUPS are both -1), so a value cannot be turned
    // back into a name.
    int32_t value;
};

// By id.
constexpr BuiltinConstant Constants[BuiltinConstantCount] = {
    {"$SAMPLER_MODE", 0},
    {"$DFD_MODE", 3},
    {"$TIME_MACHINE_MODE", 2},
    {"$TONE_MACHINE_MODE", 1},
    {"$TIME_MACHINE2_MODE", 5},
    {"$BEAT_MACHINE_MODE", 4},
    {"$MARK_1", 2},
    {"$MARK_2", 4},
    {"$MARK_3", 8},
    {"$MARK_4", 16},
    {"$MARK_5", 32},
    {"$MARK_6", 64},
    {"$MARK_7", 128},
    {"$MARK_8", 256},
    {"$MARK_9", 512},
    {"$MARK_10", 1024},
    {"$MARK_11", 2048},
    {"$MARK_12", 4096},
    {"$MARK_13", 8192},
    {"$MARK_14", 16384},
    {"$MARK_15", 32768},
    {"$MARK_16", 65536},
    {"$MARK_17", 131072},
    {"$MARK_18", 262144},
    {"$MARK_19", 524288},
    {"$MARK_20", 1048576},
    {"$MARK_21", 2097152},
    {"$MARK_22", 4194304},
    {"$MARK_23", 8388608},
    {"$MARK_24", 16777216},
    {"$MARK_25", 33554432},
    {"$MARK_26", 67108864},
    {"$MARK_27", 134217728},
    {"$MARK_28", 268435456},
    {"$ALL_EVENTS", -1},
    {"$ALL_GROUPS", -1},
    {"$ENGINE_PAR_SMOOTH", 2},
    {"$ENGINE_PAR_FORMANT", 3},
    {"$ENGINE_PAR_SPEED", 4},
    {"$ENGINE_PAR_GRAIN_LENGTH", 5},
    {"$ENGINE_PAR_SLICE_ATTACK", 6},
    {"$ENGINE_PAR_SLICE_RELEASE", 7},
    {"$ENGINE_PAR_TRANSIENT_SIZE", 8},
    {"$ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN", 12},
    {"$ENGINE_PAR_CUTOFF", 15},
    {"$ENGINE_PAR_RESONANCE", 16},
    {"$ENGINE_PAR_FILTER_SHIFTB", 18},
    {"$ENGINE_PAR_FILTER_SHIFTC", 19},
    {"$ENGINE_PAR_FILTER_RESB", 20},
    {"$ENGINE_PAR_FILTER_RESC", 21},
    {"$ENGINE_PAR_FILTER_TYPEA", 22},
    {"$ENGINE_PAR_FILTER_TYPEB", 23},
    {"$ENGINE_PAR_FILTER_TYPEC", 24},
    {"$ENGINE_PAR_FILTER_BYPA", 25},
    {"$ENGINE_PAR_FILTER_BYPB", 26},
    {"$ENGINE_PAR_FILTER_BYPC", 27},
    {"$ENGINE_PAR_FILTER_GAIN", 28},
    {"$ENGINE_PAR_FREQ1", 31},
    {"$ENGINE_PAR_BW1", 32},
    {"$ENGINE_PAR_GAIN1", 33},
    {"$ENGINE_PAR_FREQ2", 34},
    {"$ENGINE_PAR_BW2", 35},
    {"$ENGINE_PAR_GAIN2", 36},
    {"$ENGINE_PAR_FREQ3", 37},
    {"$ENGINE_PAR_BW3", 38},
    {"$ENGINE_PAR_GAIN3", 39},
    {"$ENGINE_PAR_DRIVE", 43},
    {"$ENGINE_PAR_DAMPING", 44},
    {"$ENGINE_PAR_BITS", 47},
    {"$ENGINE_PAR_FREQUENCY", 48},
    {"$ENGINE_PAR_NOISELEVEL", 49},
    {"$ENGINE_PAR_NOISECOLOR", 50},
    {"$ENGINE_PAR_STEREO", 53},
    {"$ENGINE_PAR_STEREO_PAN", 54},
    {"$ENGINE_PAR_SHAPE", 57},
    {"$ENGINE_PAR_COMP_ATTACK", 60},
    {"$ENGINE_PAR_COMP_DECAY", 61},
    {"$ENGINE_PAR_LIM_IN_GAIN", 66},
    {"$ENGINE_PAR_LIM_RELEASE", 67},
    {"$ENGINE_PAR_THRESHOLD", 62},
    {"$ENGINE_PAR_RATIO", 63},
    {"$ENGINE_PAR_SP_OFFSET_DISTANCE", 70},
    {"$ENGINE_PAR_SP_OFFSET_AZIMUTH", 71},
    {"$ENGINE_PAR_SP_OFFSET_X", 72},
    {"$ENGINE_PAR_SP_OFFSET_Y", 73},
    {"$ENGINE_PAR_SP_LFE_VOLUME", 74},
    {"$ENGINE_PAR_SP_SIZE", 75},
    {"$ENGINE_PAR_SP_DIVERGENCE", 76},
    {"$ENGINE_PAR_SENDLEVEL_0", 79},
    {"$ENGINE_PAR_SENDLEVEL_1", 80},
    {"$ENGINE_PAR_SENDLEVEL_2", 81},
    {"$ENGINE_PAR_SENDLEVEL_3", 82},
    {"$ENGINE_PAR_SENDLEVEL_4", 83},
    {"$ENGINE_PAR_SENDLEVEL_5", 84},
    {"$ENGINE_PAR_SENDLEVEL_6", 85},
    {"$ENGINE_PAR_SENDLEVEL_7", 86},
    {"$ENGINE_PAR_SEND_EFFECT_OUTPUT_GAIN", 91},
    {"$ENGINE_PAR_SEND_EFFECT_DRY_LEVEL", 92},
    {"$ENGINE_PAR_CH_DEPTH", 95},
    {"$ENGINE_PAR_CH_SPEED", 96},
    {"$ENGINE_PAR_CH_PHASE", 97},
    {"$ENGINE_PAR_GN_GAIN", 113},
    {"$ENGINE_PAR_FL_DEPTH", 100},
    {"$ENGINE_PAR_FL_SPEED", 101},
    {"$ENGINE_PAR_FL_PHASE", 102},
    {"$ENGINE_PAR_FL_FEEDBACK", 103},
    {"$ENGINE_PAR_FL_COLOR", 104},
    {"$ENGINE_PAR_PH_DEPTH", 107},
    {"$ENGINE_PAR_PH_SPEED", 108},
    {"$ENGINE_PAR_PH_PHASE", 109},
    {"$ENGINE_PAR_PH_FEEDBACK", 110},
    {"$ENGINE_PAR_RV_PREDELAY", 116},
    {"$ENGINE_PAR_RV_SIZE", 117},
    {"$ENGINE_PAR_RV_COLOUR", 118},
    {"$ENGINE_PAR_RV_STEREO", 119},
    {"$ENGINE_PAR_RV_DAMPING", 120},
    {"$ENGINE_PAR_DL_TIME", 123},
    {"$ENGINE_PAR_DL_DAMPING", 124},
    {"$ENGINE_PAR_DL_PAN", 125},
    {"$ENGINE_PAR_DL_FEEDBACK", 126},
    {"$ENGINE_PAR_IRC_PREDELAY", 129},
    {"$ENGINE_PAR_IRC_LENGTH_RATIO_ER", 130},
    {"$ENGINE_PAR_IRC_FREQ_LOWPASS_ER", 131},
    {"$ENGINE_PAR_IRC_FREQ_HIGHPASS_ER", 132},
    {"$ENGINE_PAR_IRC_LENGTH_RATIO_LR", 133},
    {"$ENGINE_PAR_IRC_FREQ_LOWPASS_LR", 134},
    {"$ENGINE_PAR_IRC_FREQ_HIGHPASS_LR", 135},
    {"$ENGINE_PAR_VOLUME", 138},
    {"$ENGINE_PAR_PAN", 139},
    {"$ENGINE_PAR_TUNE", 140},
    {"$ENGINE_PAR_ATK_CURVE", 151},
    {"$ENGINE_PAR_ATTACK", 152},
    {"$ENGINE_PAR_HOLD", 153},
    {"$ENGINE_PAR_DECAY", 154},
    {"$ENGINE_PAR_SUSTAIN", 155},
    {"$ENGINE_PAR_RELEASE", 156},
    {"$ENGINE_PAR_DECAY1", 159},
    {"$ENGINE_PAR_BREAK", 160},
    {"$ENGINE_PAR_DECAY2", 161},
    {"$ENGINE_PAR_GLIDE_COEF", 164},
    {"$ENGINE_PAR_LFO_DELAY", 167},
    {"$ENGINE_PAR_LFO_SINE", 168},
    {"$ENGINE_PAR_LFO_RECT", 169},
    {"$ENGINE_PAR_LFO_TRI", 170},
    {"$ENGINE_PAR_LFO_SAW", 171},
    {"$ENGINE_PAR_LFO_RAND", 172},
    {"$ENGINE_PAR_ENVF_ATTACK", 175},
    {"$ENGINE_PAR_ENVF_RELEASE", 176},
    {"$ENGINE_PAR_ENVF_GAIN_BOOST", 177},
    {"$ENGINE_PAR_ENVF_ADAPTION", 178},
    {"$ENGINE_PAR_INTMOD_INTENSITY", 181},
    {"$ENGINE_PAR_INTMOD_FREQUENCY", 182},
    {"$ENGINE_PAR_INTMOD_PULSEWIDTH", 183},
    {"$ENGINE_PAR_EXTMOD_INTENSITY", 187},
    {"$ENGINE_PAR_AUX_LEVEL_0", 144},
    {"$ENGINE_PAR_AUX_LEVEL_1", 145},
    {"$ENGINE_PAR_AUX_LEVEL_2", 146},
    {"$ENGINE_PAR_AUX_LEVEL_3", 147},
    {"$ENGINE_PAR_MIDI_CHANNEL", 197},
    {"$ENGINE_PAR_SEND_EFFECT_TYPE", 275},
    {"$ENGINE_PAR_EFFECT_BYPASS", 248},
    {"$ENGINE_PAR_SEND_EFFECT_BYPASS", 276},
    {"$ENGINE_PAR_INTMOD_BYPASS", 295},
    {"$ENGINE_PAR_EFFECT_TYPE", 246},
    {"$ENGINE_PAR_EFFECT_SUBTYPE", 247},
    {"$ENGINE_PAR_INTMOD_TYPE", 293},
    {"$ENGINE_PAR_INTMOD_SUBTYPE", 294},
    {"$ENGINE_PAR_START_CRITERIA_MODE", 233},
    {"$ENGINE_PAR_START_CRITERIA_KEY_MIN", 234},
    {"$ENGINE_PAR_START_CRITERIA_KEY_MAX", 235},
    {"$ENGINE_PAR_START_CRITERIA_CONTROLLER", 236},
    {"$ENGINE_PAR_START_CRITERIA_CC_MIN", 237},
    {"$ENGINE_PAR_START_CRITERIA_CC_MAX", 238},
    {"$ENGINE_PAR_START_CRITERIA_CYCLE_CLASS", 239},
    {"$ENGINE_PAR_START_CRITERIA_ZONE_IDX", 240},
    {"$ENGINE_PAR_START_CRITERIA_SLICE_IDX", 241},
    {"$ENGINE_PAR_START_CRITERIA_SEQ_ONLY", 242},
    {"$ENGINE_PAR_START_CRITERIA_NEXT_CRIT", 243},
    {"$START_CRITERIA_NONE", 0},
    {"$START_CRITERIA_ON_KEY", 1},
    {"$START_CRITERIA_ON_CONTROLLER", 2},
    {"$START_CRITERIA_CYCLE_ROUND_ROBIN", 3},
    {"$START_CRITERIA_CYCLE_RANDOM", 4},
    {"$START_CRITERIA_SLICE_TRIGGER", 5},
    {"$START_CRITERIA_AND_NEXT", 0},
    {"$START_CRITERIA_AND_NOT_NEXT", 1},
    {"$START_CRITERIA_OR_NEXT", 2},
    {"$INTMOD_TYPE_NONE", 0},
    {"$INTMOD_TYPE_LFO", 1},
    {"$INTMOD_TYPE_ENVELOPE", 2},
    {"$INTMOD_TYPE_STEPMOD", 3},
    {"$INTMOD_TYPE_ENV_FOLLOW", 4},
    {"$INTMOD_TYPE_GLIDE", 5},
    {"$LFO_TYPE_SINE", 0},
    {"$LFO_TYPE_RECTANGLE", 1},
    {"$LFO_TYPE_TRIANGLE", 2},
    {"$LFO_TYPE_SAWTOOTH", 3},
    {"$LFO_TYPE_RANDOM", 4},
    {"$LFO_TYPE_MULTI", 5},
    {"$ENV_TYPE_AHDSR", 0},
    {"$ENV_TYPE_FLEX", 1},
    {"$ENV_TYPE_DBD", 2},
    {"$EFFECT_TYPE_NONE", 0},
    {"$EFFECT_TYPE_COMPRESSOR", 2},
    {"$EFFECT_TYPE_LIMITER", 3},
    {"$EFFECT_TYPE_GAINER", 20},
    {"$EFFECT_TYPE_INVERTER", 4},
    {"$EFFECT_TYPE_SURROUND_PANNER", 5},
    {"$EFFECT_TYPE_SHAPER", 6},
    {"$EFFECT_TYPE_FILTER", 7},
    {"$EFFECT_TYPE_LOFI", 8},
    {"$EFFECT_TYPE_STEREO", 9},
    {"$EFFECT_TYPE_DISTORTION", 10},
    {"$EFFECT_TYPE_SEND_LEVELS", 11},
    {"$EFFECT_TYPE_PHASER", 14},
    {"$EFFECT_TYPE_FLANGER", 15},
    {"$EFFECT_TYPE_CHORUS", 16},
    {"$EFFECT_TYPE_REVERB", 17},
    {"$EFFECT_TYPE_DELAY", 18},
    {"$EFFECT_TYPE_IRC", 19},
    {"$FILTER_TYPE_LP1POLE", 2},
    {"$FILTER_TYPE_HP1POLE", 3},
    {"$FILTER_TYPE_BP2POLE", 4},
    {"$FILTER_TYPE_LP2POLE", 6},
    {"$FILTER_TYPE_HP2POLE", 7},
    {"$FILTER_TYPE_LP4POLE", 8},
    {"$FILTER_TYPE_HP4POLE", 9},
    {"$FILTER_TYPE_BP4POLE", 10},
    {"$FILTER_TYPE_BR4POLE", 11},
    {"$FILTER_TYPE_LP6POLE", 12},
    {"$FILTER_TYPE_PHASER", 13},
    {"$FILTER_TYPE_VOWELA", 14},
    {"$FILTER_TYPE_VOWELB", 15},
    {"$FILTER_TYPE_QUORVEX", 16},
    {"$FILTER_TYPE_LADDER", 17},
    {"$FILTER_TYPE_VERSATILE", 19},
    {"$FILTER_TYPE_EQ1BAND", 22},
    {"$FILTER_TYPE_EQ2BAND", 23},
    {"$FILTER_TYPE_EQ3BAND", 24},
    {"$GET_FOLDER_INSTALL_DIR", 0},
    {"$GET_FOLDER_LIBRARY_DIR", 1},
    {"$GET_FOLDER_PATCH_DIR", 2},
    {"$MIDI_COMMAND_CC", 176},
    {"$MIDI_COMMAND_PROGRAM_CHANGE", 192},
    {"$MIDI_COMMAND_NOTE_ON", 144},
    {"$MIDI_COMMAND_NOTE_OFF", 128},
    {"$MIDI_COMMAND_PITCH_BEND", 224},
    {"$MIDI_COMMAND_POLY_AT", 160},
    {"$MIDI_COMMAND_MONO_AT", 208},
    {"$MIDI_COMMAND_RPN", 256},
    {"$MIDI_COMMAND_NRPN", 257},
    {"$EVENT_STATUS_INACTIVE", 0},
    {"$EVENT_STATUS_NOTE_QUEUE", 1},
    {"$EVENT_STATUS_CONTROLLER_QUEUE", 2},
    {"$EVENT_STATUS_UI_QUEUE", 3},
    {"$EVENT_STATUS_MIDI_QUEUE", 4},
    {"$VCC_PITCH_BEND", 128},
    {"$SLOT_TYPE_EMPTY", 0},
    {"$SLOT_TYPE_INSTRUMENT", 1},
    {"$SLOT_TYPE_BANK", 2},
    {"$OUTPUT_TYPE_DEFAULT", 0},
    {"$OUTPUT_TYPE_MASTER_OUT", 1},
    {"$OUTPUT_TYPE_AUX_OUT", 2},
    {"$KNOB_UNIT_NONE", 0},
    {"$KNOB_UNIT_DB", 1},
    {"$KNOB_UNIT_HZ", 2},
    {"$KNOB_UNIT_PERCENT", 3},
    {"$KNOB_UNIT_MS", 4},
    {"$KNOB_UNIT_OCT", 5},
};

// By id less 269.
constexpr const char* RuntimeVariables[BuiltinNameCount - BuiltinConstantCount] = {
    "%CC",
    "%CC_TOUCHED",
    "$EVENT_NOTE",
    "$EVENT_VELOCITY",
    "$CC_NUM",
    "$EVENT_ID",
    "%EVENT_PAR",
    "%GROUPS_AFFECTED",
    "%SLOTS_AFFECTED",
    "$NOTE_HELD",
    "%KEY_DOWN",
    "%KEY_DOWN_OCT",
    "%NOTE_DURATION",
    "$DISTANCE_BAR_START",
    "$DURATION_BAR",
    "$SIGNATURE_NUM",
    "$SIGNATURE_DENOM",
    "$DURATION_QUARTER",
    "$DURATION_EIGHTH",
    "$DURATION_SIXTEENTH",
    "$DURATION_QUARTER_TRIPLET",
    "$DURATION_EIGHTH_TRIPLET",
    "$DURATION_SIXTEENTH_TRIPLET",
    "$ENGINE_UPTIME",
    "$MIDI_CHANNEL",
    "$MIDI_COMMAND",
    "$MIDI_BYTE_1",
    "$MIDI_BYTE_2",
    "$RPN_ADDRESS",
    "$RPN_VALUE",
    "%SLOT_TYPE",
    "$NUM_GROUPS",
    "$NUM_ZONES",
    "$PLAYED_VOICES_TOTAL",
    "$PLAYED_VOICES_INST",
};

// Joins the two tables: id 268 is the last constant, 269 is "%CC" and 271 is "$EVENT_NOTE". There
// is no range check here, so callers must pass an id from 0 to BuiltinNameCount - 1.
constexpr const char* NameOf(int32_t id)
{
    return id < BuiltinConstantCount ? Constants[id].name : RuntimeVariables[id - BuiltinConstantCount];
}

// Longer texts cannot be predefined names and are not hashed.
constexpr std::size_t LongestName = [] {
    std::size_t longest = 0;
    // This runs while compiling and visits every id. A table with fewer entries than its declared
    // size would leave a null name, which cannot be measured in a constant expression, so the
    // build stops instead of a lookup failing later.
    for (int32_t id = 0; id < BuiltinNameCount; ++id)
        longest = std::max(longest, std::string_view(NameOf(id)).size());
    return longest;
}();

// The 32-bit FNV-1a hash: each byte is mixed in by exclusive or before the multiplication, which
// wraps modulo 2^32. The compiler uses it to place the names and LookupBuiltinName uses it to find
// them, so both must go through this one function.
constexpr uint32_t Hash(std::string_view text)
{
    uint32_t h = 2166136261u;
    // The cast to uint8_t keeps a char above 127 from being sign-extended, so the hash does not
    // depend on whether char is signed.
    for (char c : text)
        h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// Open addressing over a table four times the names' count, built while
// compiling: a lookup probes a slot or two.
constexpr uint32_t IndexSize = 2048;
using Index = std::array<int16_t, IndexSize>;

// Each name goes into the slot its hash selects or, if that is taken, the next free one, going
// from slot 2047 back to 0. Since ids are placed in rising order, a name listed twice would be
// found under its lower id.
constexpr Index BuildIndex()
{
    Index index{};
    // Free slots need a mark that is no id. Left at zero, they would all read as id 0,
    // $SAMPLER_MODE, and the probing loop below would never find a free one.
    index.fill(-1);
    for (int32_t id = 0; id < BuiltinNameCount; ++id) {
        // Masking with IndexSize - 1 equals the remainder only because the size is a power of two;
        // any other size would leave some slots out of reach.
        uint32_t slot = Hash(NameOf(id)) & (IndexSize - 1);
        // This ends only while a slot is free, so the index must stay larger than the number of
        // names. At least one free slot must also remain for a failed lookup to stop at.
        while (index[slot] >= 0)
            slot = (slot + 1) & (IndexSize - 1);
        // The narrowing to int16_t loses nothing while ids stay below 32768.
        index[slot] = int16_t(id);
    }
    return index;
}

// Being constexpr, the index is ready before any code runs, so a lookup during static
// initialisation works too.
constexpr Index NameIndex = BuildIndex();

} // namespace

// Copies the values out of the name table, so the two cannot disagree. Running it again just
// writes the same values, and would undo any change made to the array in between.
void InitBuiltinConstantTable()
{
    for (int32_t id = 0; id < BuiltinConstantCount; ++id)
        BuiltinConstantValues[id] = Constants[id].value;
}

// Returns the id, or -1 for a text that is no predefined name. The match is exact, in case as well
// as prefix: "$MARK_1" gives 6, while "MARK_1" and "$mark_1" give -1. A result below
// BuiltinConstantCount can index BuiltinConstantValues; a higher one is a run-time variable and
// must not.
int32_t LookupBuiltinName(const char* name)
{
    if (name == nullptr)
        return -1;
    // Reads at most one char more than the longest name, which is enough to tell that a text is
    // too long. The longest has 38 chars, so a script's text of any length costs at most 39 reads
    // here.
    std::size_t length = strnlen(name, LongestName + 1);
    if (length > LongestName)
        return -1;
    std::string_view text(name, length);
    // Follows the same path BuildIndex took when placing names. Names are never removed, so the
    // first free slot proves that the text is not in the index.
    for (uint32_t slot = Hash(text) & (IndexSize - 1); NameIndex[slot] >= 0; slot = (slot + 1) & (IndexSize - 1)) {
        // Different names can share a slot or lie along the same path, so the hash only says where
        // to look and the full comparison decides.
        if (text == NameOf(NameIndex[slot]))
            return NameIndex[slot];
    }
    return -1;
}

// The inverse of LookupBuiltinName. An id outside both tables, including the -1 of a failed
// lookup, gives null. Otherwise the result is a string literal with its prefix, which lasts for
// the whole run and is not the caller's to free.
const char* GetBuiltinName(int32_t id) { return id >= 0 && id < BuiltinNameCount ? NameOf(id) : nullptr; }
