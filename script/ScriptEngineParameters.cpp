// The engine's parameters as scripts see them: every value a 32-bit integer
// (a fader position times 1000000, an integer unchanged, or a switch 0/1),
// the checks and warnings of each built-in, and the slow work (loads,
// unloads, resets, convolution settings) handed to the job worker, which
// also tests the loads' paths so that no file-system query blocks a
// callback on the audio thread.

#include "script/Script.h"
#include "script/ScriptArithmetic.h"
#include "script/ScriptHost.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using S = ScriptStatement;

constexpr int32_t SlotCount = 64;
constexpr int32_t OutputCount = 64;
// A slot's address is its index times this: slot 3 is reached at 384.
constexpr int32_t ProgramsPerSlot = 128;
// The first address after the slots, as 64 slots of 128 programs end at 8191. Output 5 is reached
// at 8197.
constexpr int32_t OutputSectionAddress = 8192;
constexpr float Million = 1000000.0f;
constexpr float PerMillion = 0.000001f;

// The ids that the checks below test by name. A First and Last pair bounds a range with both ends
// included, so changing one end changes what the predicates accept.
enum ParameterId : int32_t {
    FirstConvolution = 128,
    LastConvolution = 136,
    Volume = 138,
    Pan = 139,
    Tune = 140,
    BankVolume = 142,
    BankPan = 143,
    FirstAuxLevel = 144,
    LastAuxLevel = 147,
    MidiChannel = 197,
    FirstStartCriteria = 233,
    SequencerOnly = 242,
    LastStartCriteria = 243,
    EffectType = 246,
    EffectSubtype = 247,
    EffectBypass = 248,
    SendEffectType = 275,
    SendEffectBypass = 276,
    IntModType = 293,
    IntModSubtype = 294,
    IntModBypass = 295,
};

// Job kinds share one number space with parameter ids, because a convolution setting is posted
// with its id, 128 to 136, as the kind. A new job kind must stay clear of that range.
enum JobKind : int32_t {
    LoadPatchJob = 213,
    ResetEngineJob = 214,
    UnloadSlotJob = 215,
    LoadImpulseResponseJob = 290,
};

// Both ends belong to the range.
bool In(int32_t p, int32_t low, int32_t high) { return p >= low && p <= high; }
bool IsAuxLevel(int32_t p) { return In(p, FirstAuxLevel, LastAuxLevel); }
bool IsSlotParameter(int32_t p) { return p == Volume || p == Pan || IsAuxLevel(p); }
// The second range contains the convolution ids, so a setter has to single those out before it
// writes directly.
bool IsOutputParameter(int32_t p) { return In(p, 11, 87) || In(p, 90, 136); }
bool IsConvolution(int32_t p) { return In(p, FirstConvolution, LastConvolution); }

// The ids whose value comes back as 0 or 1. SequencerOnly is among them although it lies within
// the start criteria, which otherwise read as integers.
bool ReadsAsSwitch(int32_t p)
{
    return p == SequencerOnly || p == EffectBypass || p == SendEffectBypass || p == IntModBypass;
}
// Excludes SequencerOnly, so that an id has one form when read. The effect and modulator types are
// found here but not among the writable ids: scripts can read them and not set them.
bool ReadsAsInteger(int32_t p)
{
    return (In(p, FirstStartCriteria, LastStartCriteria) && p != SequencerOnly) || p == EffectType ||
           p == EffectSubtype || p == SendEffectType || p == IntModType || p == IntModSubtype;
}
// SequencerOnly is left out on purpose of the range below, which writes it as an integer.
bool WritesAsSwitch(int32_t p) { return p == EffectBypass || p == SendEffectBypass || p == IntModBypass; }
bool WritesAsInteger(int32_t p) { return In(p, FirstStartCriteria, LastStartCriteria); }

// The ids above the table that the instrument built-ins take.
bool IsReadableProperty(int32_t p) { return In(p, FirstStartCriteria, LastStartCriteria) || ReadsAsInteger(p) || ReadsAsSwitch(p); }
bool IsWritableProperty(int32_t p) { return In(p, FirstStartCriteria, LastStartCriteria) || WritesAsSwitch(p); }

// Held to the integers' ends, NaN as 0: a plain conversion of such a value
// is undefined.
int32_t FromPosition(float x)
{
    // Worked in double, because a float cannot hold all the steps of a millionth. A position of
    // 0.25 becomes 250000, while 3000 would give 3000000000 and is held to 2147483647.
    return int32_t(std::clamp<int64_t>(SaturateToInt64(double(x) * 1000000.0 + 0.5), INT32_MIN, INT32_MAX));
}

// The engine's read as a script value, by the id's form.
int32_t ScriptValue(int32_t p, uint32_t bits)
{
    // Only the low byte tells a switch's state; the other bits are ignored.
    if (ReadsAsSwitch(p))
        return (bits & 0xFF) != 0 ? 1 : 0;
    if (ReadsAsInteger(p))
        return int32_t(bits);
    // What is neither switch nor integer is a position whose float bits came back in an integer.
    return FromPosition(std::bit_cast<float>(bits));
}

// A script value as the engine takes it, by the id's form.
float EngineValue(int32_t p, int32_t v)
{
    // The engine call takes a float, so switches and integers travel as its bit pattern. A numeric
    // conversion would turn 1 into 1.0f, whose bits are different. Any value but 0 switches on.
    if (WritesAsSwitch(p))
        return std::bit_cast<float>(uint32_t(v != 0 ? 1 : 0));
    if (WritesAsInteger(p))
        return std::bit_cast<float>(v);
    // Positions are the case that is really converted: 500000 becomes 0.5.
    return float(v) * PerMillion;
}

// The master tune's position 0..1 over -200..+200 cents.
float TunePosition(float factor) { return (6.0f * std::log2(factor) + 1.0f) / 2.0f; }

// The factor for a position, by the polynomial of e^t, so that the five
// quarter positions read back exactly.
float TuneFactor(int32_t v)
{
    const float x = float(v) * PerMillion;
    // The inverse of TunePosition as an exponent of e. Position 1000000 gives x = 1 and t =
    // 0.1155, a factor of about 1.1225, which is 200 cents up; position 0 gives the same distance
    // down.
    const float t = (2.0f * x - 1.0f) / 6.0f * 0.6931472f;
    // The middle position gives exactly 1, free of any rounding left in t.
    if (t > -0.00001f && t < 0.00001f)
        return 1.0f;
    return 1.0f + t + t * t / 2.0f + t * t * t / 6.0f + t * t * t * t / 24.0f + t * t * t * t * t / 120.0f +
           t * t * t * t * t * t / 720.0f;
}

// The warnings of the slot and output lookups, per multi built-in.
struct LookupWarnings {
    const char* slotIndex;
    const char* slotInactive;
    const char* outputIndex;
    const char* outputInactive;
};

constexpr LookupWarnings GetWarnings{
    "_get_engine_par_m(): slot index out of bounds", "_get_engine_par_m(): slot not active",
    "_get_engine_par_m(): output channel index out of bounds", "_get_engine_par(): output channel not active"};
constexpr LookupWarnings SetWarnings{
    "_set_engine_par(): slot index out of bounds", "_set_engine_par_m(): slot not active",
    "_set_engine_par_m(): output channel index out of bounds", "_set_engine_par_m(): output channel not active"};
constexpr LookupWarnings DisplayWarnings{
    "_get_engine_par_disp_m(): slot index out of bounds", "_get_engine_par_disp_m(): slot not active",
    "_get_engine_par_disp_m(): output channel index out of bounds",
    "_get_engine_par_disp_m(): output channel not active"};

// The evaluated arguments of one built-in.
struct Arguments {
    // Operands in the order they are written, 0 where one is absent. Their meaning depends on the
    // built-in: the getters start with the parameter id and its address, the setters put the value
    // second.
    int32_t v[5] = {};
    char path[ScriptStringExpression::TextLimit + 1] = {};
};

} // namespace

namespace script_engine_parameters {

// The checks and engine calls of the built-ins, over a bound Script.
class Runner {
public:
    // Keeps references, so a Runner must not outlive the call that made it; both callers build one
    // per statement and let it go.
    Runner(Script& script, ScriptHost& host) : script_(script), host_(host) {}

    void GetInstrumentParameter(const Arguments& a, int32_t& result)
    {
        const int32_t p = a.v[0], g = a.v[1], m = a.v[2], s = a.v[3];
        // Stored first, so that each refusal below leaves the script with 0.
        result = 0;
        if (IsAuxLevel(p) || p == MidiChannel)
            return Warn("_get_engine_par() not allowed with this parameter");
        // Ids below 190 go to the engine unchecked by this test; from 190 on only the listed
        // properties are answered.
        if (p >= 190 && !IsReadableProperty(p))
            return Warn("_get_engine_par(): parameter tag not supported!");
        if (!GroupExists(g))
            return Warn("_get_engine_par(): non-existent group!");
        // The engine takes m before g, the reverse of the script's order. The id also picks the
        // form in which the returned bits are read.
        result = ScriptValue(p, host_.ReadEngineParameter(script_.instrumentAddress, p, m, g, s));
    }

    void SetInstrumentParameter(const Arguments& a)
    {
        const int32_t p = a.v[0], v = a.v[1], g = a.v[2], m = a.v[3], s = a.v[4];
        if (IsAuxLevel(p))
            return Warn("_set_engine_par() not allowed with this parameter");
        // MidiChannel needs no test of its own here: 197 is above the bound and not writable, so
        // it is refused as unsupported.
        if (p >= 189 && !IsWritableProperty(p))
            return Warn("_set_engine_par(): parameter tag not supported!");
        // Convolution settings are slow to apply and go to the job worker, with the parameter id
        // as the job's kind and the value already scaled.
        if (IsConvolution(p)) {
            host_.PostScriptJob(p, script_.instrumentAddress, nullptr, g, m, s, float(v) * PerMillion);
            return;
        }
        if (!GroupExists(g))
            return Warn("_set_engine_par(): non-existent group!");
        // EngineValue chooses the form by id; m and g change places here as in the getter.
        host_.WriteEngineParameter(script_.instrumentAddress, p, EngineValue(p, v), m, g, s);
    }

    void InstrumentParameterText(const Arguments& a, char* text)
    {
        const int32_t p = a.v[0], g = a.v[1], m = a.v[2], s = a.v[3];
        // A multi script has no instrument of its own to read.
        if (script_.instrumentAddress < 0)
            return;
        // Stricter than the getter: no id from 190 up has a display text, not even those that can
        // be read as numbers.
        if (IsAuxLevel(p) || p == MidiChannel || p >= 190)
            return Warn("_get_engine_par_disp() not allowed with this parameter");
        if (!GroupExists(g))
            return Warn("_get_engine_par_disp(): non-existent group!");
        // Where a check above returned early, the text stays empty, as EvaluateEngineParameterText
        // cleared it beforehand.
        host_.ReadEngineParameterText(script_.instrumentAddress, p, m, g, s, text, TextSize);
    }

    void GetMultiParameter(const Arguments& a, int32_t& result)
    {
        // Not const, because FindSlot may exchange the id for the one a bank uses.
        int32_t p = a.v[0];
        const int32_t i = a.v[1], m = a.v[2], f = a.v[3];
        result = 0;
        // A negative index means the master section, which has just a volume and a tune. Handling
        // it first lets the lookups below assume an index of 0 or more.
        if (i < 0) {
            if (p == Volume)
                result = FromPosition(host_.GetMasterVolumePosition());
            else if (p == Tune)
                result = FromPosition(TunePosition(host_.GetMasterTuneFactor()));
            else
                Warn("_get_engine_par_m() not allowed with this parameter");
            return;
        }
        if (p == MidiChannel) {
            if (i >= SlotCount) {
                // Here the failure value is -1 and not the 0 stored above.
                result = -1;
                return Warn(GetWarnings.slotIndex);
            }
            // The host counts one higher than scripts do: its 0 is read as -1 and its 1 as 0.
            // SetMultiParameter adds the one back.
            result = host_.GetScriptSlotMidiChannel(i) - 1;
            return;
        }
        if (IsSlotParameter(p)) {
            // FindSlot has already given the warning, and the result stays 0.
            if (!FindSlot(i, p, GetWarnings))
                return;
            // The slot is addressed through its first program, with -1 in the group's place since
            // the built-in takes no group.
            result = ScriptValue(p, host_.ReadEngineParameter(i * ProgramsPerSlot, p, m, -1, f));
            return;
        }
        // Cannot overlap with the slot parameters, whose ids 138, 139 and 144 to 147 lie outside
        // both output ranges.
        if (IsOutputParameter(p) || p == EffectType || p == EffectSubtype || p == EffectBypass ||
            p == SendEffectBypass) {
            const int32_t position = FindOutput(i, f, GetWarnings);
            if (position >= 0)
                result = ScriptValue(p, host_.ReadEngineParameter(OutputSectionAddress + position, p, m, -1, -1));
            return;
        }
        Warn("_get_engine_par() not allowed with this parameter");
    }

    void SetMultiParameter(const Arguments& a)
    {
        int32_t p = a.v[0];
        const int32_t v = a.v[1], i = a.v[2], m = a.v[3], f = a.v[4];
        // Comes before the master section, unlike in the getter, so a negative index is reported
        // as out of bounds instead of as a wrong parameter.
        if (p == MidiChannel) {
            if (v < -1 || v > 63)
                return Warn("_set_engine_par_m(): value parameter out of bounds");
            if (i < 0 || i >= SlotCount)
                return Warn("_set_engine_par_m(): slot index out of bounds");
            // Scripts pass -1 to 63 and the host gets 0 to 64, the reverse of the getter's step.
            host_.SetScriptSlotMidiChannel(i, v + 1);
            return;
        }
        if (i < 0) {
            if (p == Volume)
                host_.SetMasterVolumePosition(float(v) * PerMillion);
            else if (p == Tune)
                host_.SetMasterTuneFactor(TuneFactor(v));
            else
                Warn("_set_engine_par_m() not allowed with this parameter");
            return;
        }
        if (IsSlotParameter(p)) {
            // p may be a bank's id after this call; the write below has to use the changed one.
            if (FindSlot(i, p, SetWarnings))
                host_.WriteEngineParameter(i * ProgramsPerSlot, p, float(v) * PerMillion, m, -1, f);
            return;
        }
        // The effect type and subtype that the getter accepts are missing here, so setting them
        // ends at the last warning.
        if (IsOutputParameter(p) || p == EffectBypass || p == SendEffectBypass) {
            const int32_t position = FindOutput(i, f, SetWarnings);
            if (position < 0)
                return;
            const int32_t address = OutputSectionAddress + position;
            // Tested after the output is found, because a convolution id also counts as an output
            // parameter. The job carries the output both in its address and as its position.
            if (IsConvolution(p))
                host_.PostScriptJob(p, address, nullptr, position, m, f, float(v) * PerMillion);
            else
                host_.WriteEngineParameter(address, p, EngineValue(p, v), m, -1, -1);
            return;
        }
        Warn("_set_engine_par() not allowed with this parameter");
    }

    void MultiParameterText(const Arguments& a, char* text)
    {
        int32_t p = a.v[0];
        const int32_t i = a.v[1], m = a.v[2], f = a.v[3];
        if (i < 0) {
            if (p == Volume)
                host_.GetMasterVolumeText(text, TextSize);
            else if (p == Tune)
                std::snprintf(text, TextSize, "%.2f", double(TunePosition(host_.GetMasterTuneFactor())));
            else
                Warn("_get_engine_par_disp_m() not allowed with this parameter");
            return;
        }
        if (IsSlotParameter(p)) {
            if (FindSlot(i, p, DisplayWarnings))
                host_.ReadEngineParameterText(i * ProgramsPerSlot, p, m, -1, f, text, TextSize);
            return;
        }
        // The effect switches have no display text, so this test is narrower than the getter's.
        if (IsOutputParameter(p)) {
            const int32_t position = FindOutput(i, f, DisplayWarnings);
            if (position >= 0)
                host_.ReadEngineParameterText(OutputSectionAddress + position, p, m, -1, -1, text, TextSize);
            return;
        }
        Warn("_get_engine_par_disp_m() not allowed with this parameter");
    }

    void LoadImpulseResponse(const Arguments& a)
    {
        // The instrument comes from the script itself, so the two numbers that follow are the
        // script's own arguments in their order.
        host_.PostScriptJob(LoadImpulseResponseJob, script_.instrumentAddress, a.path, a.v[0], a.v[1], 0, 0.0f);
    }

    void LoadImpulseResponseMulti(const Arguments& a)
    {
        const int32_t o = a.v[0], m = a.v[1], f = a.v[2];
        // As in the output lookup, no index of 64 or more names an output,
        // whether a position or an identifier.
        const int32_t position = o >= OutputCount ? -1 : f != 0 ? OutputWithIdentifier(o) : o;
        // Also covers an identifier that no output carries, and a negative index.
        if (position < 0)
            return Warn("_load_ir_sample_m(): output channel index out of bounds");
        if (host_.GetOutputChannelCount(position) <= 0)
            return Warn("_load_ir_sample_m(): output channel not active");
        // The output is already in the address, so of the numbers only m is passed on.
        host_.PostScriptJob(LoadImpulseResponseJob, OutputSectionAddress + position, a.path, m, 0, 0, 0.0f);
    }

    void LoadPatch(const Arguments& a)
    {
        // A slot outside 0 to 63 is ignored without a warning.
        if (a.v[0] < 0 || a.v[0] >= SlotCount)
            return;
        host_.PostScriptJob(LoadPatchJob, script_.instrumentAddress, a.path, a.v[0], 0, 0, 0.0f);
    }

    // Resetting and unloading differ just in the job's kind; neither has a path, and both pass on
    // the first argument.
    void SlotJob(int32_t kind, const Arguments& a)
    {
        host_.PostScriptJob(kind, script_.instrumentAddress, nullptr, a.v[0], 0, 0, 0.0f);
    }

    void Folder(int32_t code, char* text)
    {
        // Other codes leave the text as the caller cleared it.
        if (code >= 0 && code <= 2)
            host_.GetScriptFolder(script_.instrumentAddress, code, text, TextSize);
    }

private:
    // The size of the buffers these texts are written to, terminator included. A caller of Folder
    // or a text method must pass at least this much room.
    static constexpr std::size_t TextSize = ScriptStringExpression::TextLimit + 1;

    // Returns nothing, which lets the void methods above report and leave in one statement.
    void Warn(const char* message) { script_.ReportRuntimeWarning(message); }

    bool GroupExists(int32_t g) const
    {
        // Any negative index passes, as it names no particular group; the multi built-ins send -1
        // in that place themselves.
        return g < 0 || g < host_.GetScriptGroupCount(script_.instrumentAddress);
    }

    // The slot lookup; a slot that holds a bank takes the bank's volume and
    // pan ids.
    bool FindSlot(int32_t i, int32_t& p, const LookupWarnings& warnings)
    {
        // Checks the upper end alone: the callers have dealt with negative indexes as the master
        // section.
        if (i >= SlotCount) {
            Warn(warnings.slotIndex);
            return false;
        }
        const int32_t type = host_.GetSlotType(i);
        if (type == 0) {
            Warn(warnings.slotInactive);
            return false;
        }
        // Type 2 is the bank. Volume 138 becomes 142 and pan 139 becomes 143 in the caller's
        // variable, while the auxiliary levels keep their ids.
        if (type == 2)
            p = p == Volume ? BankVolume : p == Pan ? BankPan : p;
        return true;
    }

    int32_t OutputWithIdentifier(int32_t identifier) const
    {
        // Should two outputs carry the same identifier, the lower position wins.
        for (int32_t k = 0; k < OutputCount; ++k)
            if (host_.GetOutputIdentifier(k) == identifier)
                return k;
        return -1;
    }

    // The output lookup: its position, or -1 after its warning.
    int32_t FindOutput(int32_t i, int32_t f, const LookupWarnings& warnings)
    {
        // With f at 0 the index is the position itself. Otherwise it is looked up, so 5 may lead
        // to position 2 if that output carries identifier 5.
        int32_t position = i >= OutputCount ? -1 : f != 0 ? OutputWithIdentifier(i) : i;
        if (position < 0) {
            Warn(warnings.outputIndex);
            return -1;
        }
        // Asked only for a position known to be in range; an output without channels counts as
        // inactive.
        if (host_.GetOutputChannelCount(position) <= 0) {
            Warn(warnings.outputInactive);
            return -1;
        }
        return position;
    }

    Script& script_;
    ScriptHost& host_;
};

} // namespace script_engine_parameters

// Evaluates the arguments and passes them to the method for the statement's kind. The getters
// alone write *result, and they are skipped when the caller wants none.
void Script::RunEngineParameterStatement(const ScriptStatement& statement, int32_t* result)
{
    Arguments a;
    // Evaluated before the engine is looked for, so that the operands' own effects do not depend
    // on whether one is bound.
    for (int n = 0; n < 5; ++n)
        if (statement.operands[n] != nullptr)
            a.v[n] = EvaluateInteger(statement.operands[n]);
    if (statement.text != nullptr)
        EvaluateString(statement.text, a.path);
    // Without an engine *result is left untouched, so the caller has to give it a value
    // beforehand.
    if (engine == nullptr)
        return;
    script_engine_parameters::Runner run(*this, *engine);
    switch (statement.kind) {
    case S::GetEnginePar:
        if (result != nullptr)
            run.GetInstrumentParameter(a, *result);
        break;
    case S::GetEngineParMulti:
        if (result != nullptr)
            run.GetMultiParameter(a, *result);
        break;
    case S::SetEnginePar: run.SetInstrumentParameter(a); break;
    case S::SetEngineParMulti: run.SetMultiParameter(a); break;
    case S::LoadIrSample: run.LoadImpulseResponse(a); break;
    case S::LoadIrSampleMulti: run.LoadImpulseResponseMulti(a); break;
    case S::LoadPatch: run.LoadPatch(a); break;
    case S::ResetEngine: run.SlotJob(ResetEngineJob, a); break;
    case S::UnloadSlot: run.SlotJob(UnloadSlotJob, a); break;
    default: break;
    }
}

void Script::EvaluateEngineParameterText(const ScriptStringExpression& node, char* text)
{
    // Emptied before anything can return, so that a refusal, an unknown kind or a missing engine
    // all yield an empty string.
    text[0] = '\0';
    Arguments a;
    // A text expression has four operands at most; the fifth argument stays 0, and none of the
    // text methods reads it.
    ScriptExpression* operands[] = {node.a, node.b, node.c, node.d};
    for (int n = 0; n < 4; ++n)
        if (operands[n] != nullptr)
            a.v[n] = EvaluateInteger(operands[n]);
    if (engine == nullptr)
        return;
    script_engine_parameters::Runner run(*this, *engine);
    switch (node.kind) {
    case ScriptStringExpression::Folder: run.Folder(a.v[0], text); break;
    case ScriptStringExpression::EngineParDisplay: run.InstrumentParameterText(a, text); break;
    case ScriptStringExpression::EngineParDisplayMulti: run.MultiParameterText(a, text); break;
    default: break;
    }
}
