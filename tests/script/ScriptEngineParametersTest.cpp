// The engine-parameter built-ins against a host that records every engine
// call: which checks refuse with which warning, the value forms handed to
// and taken from the engine, the slot and output lookups, the master
// section, and the jobs posted for the worker.

#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"
#include "tests/script/ScriptTestHost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace script_engine_parameters_test {

// Every call in one line of text, so that a case names what it expects.
class ParameterHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    // Each post replaces the one before, so after a run the host holds the last warning alone and
    // a case can expect at most one text.
    void PostStatusText(const char* text) override { status = text; }
    int32_t GetScriptController(int32_t, int32_t) const override { return 0; }
    bool IsScriptControllerTouched(int32_t, int32_t) const override { return false; }
    uint32_t GetKeyDurationCount(int32_t) const override { return 0; }
    ScriptTransport GetScriptTransport() const override { return {}; }
    // Slot 1 answers type 1 and slot 2 type 2, which the cases call instrument and bank; any other
    // index answers 0 and counts as empty. The type decides both the address and the tag the
    // engine sees: the volume of slot 1 is written to address 128 as 138, that of slot 2 to
    // address 256 as 142.
    int32_t GetSlotType(int32_t slot) const override { return slot == 1 ? 1 : slot == 2 ? 2 : 0; }
    // Three groups at address 0 make 3 the first index the group check refuses. Negative groups
    // pass the check: -1 and -5 both reach the engine unchanged.
    int32_t GetScriptGroupCount(int32_t address) const override { return address == 0 ? 3 : 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }

    // The answer is 32 raw bits, and the built-in decides from the tag how to read them: the bits
    // of 0.5f give 500000 for the volume, a plain 36 gives 36 for the lowest key, and 0x105 gives
    // 1 for a switch.
    uint32_t ReadEngineParameter(int32_t address, int32_t id, int32_t m, int32_t g, int32_t s) override
    {
        Log("read", address, id, m, g, s);
        return readBits;
    }
    void ReadEngineParameterText(int32_t address, int32_t id, int32_t m, int32_t g, int32_t s, char* text,
                                 std::size_t size) override
    {
        Log("text", address, id, m, g, s);
        std::snprintf(text, size, "%s", "-6.0 dB");
    }
    // Integers and switches travel in the bit pattern of the float, not as its numeric value. An
    // integer 5 arrives as the tiny number 7.00649e-45, so the bits are logged beside the value to
    // show the 5 that was meant.
    void WriteEngineParameter(int32_t address, int32_t id, float value, int32_t m, int32_t g, int32_t s) override
    {
        char v[64];
        std::snprintf(v, sizeof v, " value %.6g bits %u", double(value), unsigned(std::bit_cast<uint32_t>(value)));
        Log("write", address, id, m, g, s);
        // The value goes after the entry that Log has just begun, so the two statements must keep
        // this order. Nothing closes a write entry, which is why the expected writes end in their
        // bits and not in a semicolon.
        calls += v;
    }
    // A const query cannot append to the call log, so the cases that read the master section
    // expect an empty log and are judged by the value alone: 0.25 here must come back as 250000.
    float GetMasterVolumePosition() const override { return 0.25f; }
    void SetMasterVolumePosition(float position) override { Note("master volume", position); }
    void GetMasterVolumeText(char* text, std::size_t size) const override { std::snprintf(text, size, "-12.0"); }
    float GetMasterTuneFactor() const override { return tune; }
    // The factor is kept as well as logged, so that a later read on the same host, in the same
    // script or in another run, sees what was set.
    void SetMasterTuneFactor(float factor) override
    {
        tune = factor;
        Note("master tune", factor);
    }
    // The engine's channel is one above the script's: 18 for slot 5 reads as 17 in a script, and
    // the 0 of the other slots reads as -1.
    int32_t GetScriptSlotMidiChannel(int32_t slot) const override { return slot == 5 ? 18 : 0; }
    // The channel arrives already shifted to the engine's count, so a script that sets -1 on slot
    // 3 is logged as "midi 3 0;".
    void SetScriptSlotMidiChannel(int32_t slot, int32_t channel) override
    {
        calls += "midi " + std::to_string(slot) + " " + std::to_string(channel) + ";";
    }
    // Outputs 0 and 3 are active; output 3 has identifier 7, output 0 the
    // identifier 64, which no lookup may take.
    int32_t GetOutputChannelCount(int32_t k) const override { return k == 0 || k == 3 ? 2 : 0; }
    // Scripts may name an output by position or by identifier. Identifier 7 leads to position 3
    // and so to engine address 8195, which is 8192 + 3, while 5 matches no identifier and is
    // refused as out of bounds. Position 1 exists but has no channels, which gives the other
    // warning, that the output is not active.
    int32_t GetOutputIdentifier(int32_t k) const override { return k == 3 ? 7 : k == 0 ? 64 : -1; }
    // A null path is logged as '-', which keeps a job without a path apart from one whose path is
    // empty. The job is reported as taken each time, so no case here covers a refused job.
    bool PostScriptJob(int32_t kind, int32_t address, const char* path, int32_t a, int32_t b, int32_t c,
                       float value) override
    {
        char line[400];
        std::snprintf(line, sizeof line, "job %d %d '%s' %d %d %d %.6g;", int(kind), int(address),
                      path != nullptr ? path : "-", int(a), int(b), int(c), double(value));
        calls += line;
        return true;
    }
    // The text names its two arguments, so a case can tell which code and address reached the
    // host: a multi script asking for the patch folder gets "folder 2 of -1".
    void GetScriptFolder(int32_t address, int32_t code, char* text, std::size_t size) const override
    {
        std::snprintf(text, size, "folder %d of %d", int(code), int(address));
    }

    // The numbers appear in the host's order, which differs from the script's. A script gives the
    // group first and the slot second, so the arguments -5, 2, 1 are logged as 2 -5 1.
    void Log(const char* what, int32_t address, int32_t id, int32_t m, int32_t g, int32_t s)
    {
        char line[128];
        std::snprintf(line, sizeof line, "%s %d %d %d %d %d", what, int(address), int(id), int(m), int(g), int(s));
        calls += line;
        // A write is left open here because its value still has to follow.
        if (std::strcmp(what, "write") != 0)
            calls += ";";
    }
    void Note(const char* what, float value)
    {
        char line[64];
        // Nine significant digits are enough to tell any two 32-bit floats apart, so a factor that
        // is slightly off 1 would not be logged as 1.
        std::snprintf(line, sizeof line, "%s %.9g;", what, double(value));
        calls += line;
    }

    ScriptLexer lexer;
    std::string status;
    std::string calls;
    // Handed out by ReadEngineParameter whatever the tag; RunLines sets it again before each run,
    // on a shared host too.
    uint32_t readBits = 0;
    // A factor of 1 means no detuning. RunLines leaves this field alone, which the round trip
    // below relies on.
    float tune = 1.0f;
};

// Copies of what one run left behind, taken before the script and its own host go out of scope.
struct Ran {
    std::string warning, calls, text;
    int32_t value = 0;
};

// Runs the lines in an init callback (midi_in for _reset_engine),
// reading $r and @t afterwards.
Ran RunLines(const std::string& lines, bool multi, uint32_t readBits = 0, ParameterHost* shared = nullptr)
{
    ParameterHost own;
    // A caller that passes its own host keeps the engine's state, such as the tune, from run to
    // run. Otherwise each run starts from a new host, so no case depends on the one before it.
    ParameterHost& host = shared != nullptr ? *shared : own;
    host.readBits = readBits;
    host.calls.clear();
    host.status.clear();
    Script script;
    // Address -1 marks a multi script, and 0 an instrument script at the address whose three
    // groups the host reports.
    script.Bind(&host, multi ? -1 : 0, 0);
    script.ClearProgram();
    // The name is searched for in the whole text, so one _reset_engine moves all the given lines
    // to the midi_in callback. The declarations stay in init in both forms, as $r and @t must be
    // known before the lines use them.
    const bool inNote = lines.find("_reset_engine") != std::string::npos;
    const std::string source = "on init\ndeclare $r\ndeclare @t\n" + std::string(inNote ? "end on\non midi_in\n" : "") +
                               lines + "\nend on\n";
    script.Compile(source.c_str());
    // A refusal must come as a warning at run time, so the source has to compile first. EXPECT is
    // used because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(Text(script.errorText), "") << source;
    NoteRecord event;
    event.Reset();
    // One callback runs per call. In the midi_in form the init callback is compiled but not run.
    script.RunCallback(inNote ? ScriptCallbackMidiIn : ScriptCallbackInit, event);
    Ran ran;
    ran.warning = host.status;
    ran.calls = host.calls;
    // If the lines leave $r alone, this gives 0, which is also what most refused reads expect. The
    // refused or unset MIDI channel is the exception with -1.
    ran.value = script.ReadVariable(script.FindVariable("$r"), 0, 0);
    char text[ScriptStringExpression::TextLimit + 1] = {};
    script.ReadStringVariable(script.FindVariable("@t"), false, 0, text);
    ran.text = text;
    return ran;
}

std::string Warning(const char* message) { return std::string("SCRIPT WARNING: ") + message; }

// One row of the table: the first three fields are the input to RunLines, the other four what must
// be left afterwards.
struct Case {
    const char* lines;
    bool multi;
    uint32_t readBits;
    int32_t value;
    const char* text;
    // Written without the "SCRIPT WARNING: " prefix; an empty text means that no warning may
    // appear.
    const char* warning;
    const char* calls;
};

// These bits, 1056964608 as an integer, are what a normalised parameter reads as 500000, so a read
// that forgot the conversion would be plain to see.
const uint32_t Half = std::bit_cast<uint32_t>(0.5f);

// Script values run from 0 to 1000000 for the engine's 0 to 1, so 250000 is written as 0.25. On
// the way back a value too large for an integer is held at the limits: 1e10 gives INT32_MAX, -1e10
// gives INT32_MIN, and the NaN 0x7FC00000 gives 0.
TEST(ScriptEngineParametersTest, ChecksFormsAndEngineCalls)
{
    // A row that expects a warning also expects an empty call log, since a refused call must not
    // reach the engine. Two checks can fail at once, and the row then fixes which one speaks:
    // channel 99 on slot 64 reports the value, not the slot. Some warnings of the multi built-ins
    // carry the name without _m, and the rows hold that text exactly.
    const Case cases[] = {
        // Instrument scripts: the normalised form both ways, the group check.
        {"_set_engine_par($ENGINE_PAR_VOLUME, 500000, -1, -1, -1)", false, 0, 0, "", "",
         "write 0 138 -1 -1 -1 value 0.5 bits 1056964608"},
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, -1, -1, -1)", false, Half, 500000, "", "", "read 0 138 -1 -1 -1;"},
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, -5, 2, 1)", false, Half, 500000, "", "", "read 0 138 2 -5 1;"},
        // A normalised value beyond the integers is held at their ends.
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, -1, -1, -1)", false, std::bit_cast<uint32_t>(1e10f), INT32_MAX, "",
         "", "read 0 138 -1 -1 -1;"},
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, -1, -1, -1)", false, std::bit_cast<uint32_t>(-1e10f), INT32_MIN,
         "", "", "read 0 138 -1 -1 -1;"},
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, -1, -1, -1)", false, 0x7FC00000u, 0, "", "",
         "read 0 138 -1 -1 -1;"},
        {"$r := _get_engine_par($ENGINE_PAR_VOLUME, 3, -1, -1)", false, Half, 0, "",
         "_get_engine_par(): non-existent group!", ""},
        {"$r := _get_engine_par($ENGINE_PAR_AUX_LEVEL_0, -1, -1, -1)", false, Half, 0, "",
         "_get_engine_par() not allowed with this parameter", ""},
        {"$r := _get_engine_par($ENGINE_PAR_MIDI_CHANNEL, -1, -1, -1)", false, Half, 0, "",
         "_get_engine_par() not allowed with this parameter", ""},
        {"$r := _get_engine_par(250, -1, -1, -1)", false, Half, 0, "", "_get_engine_par(): parameter tag not supported!",
         ""},
        {"_set_engine_par($ENGINE_PAR_EFFECT_TYPE, 1, -1, 0, -1)", false, 0, 0, "",
         "_set_engine_par(): parameter tag not supported!", ""},
        {"_set_engine_par($ENGINE_PAR_AUX_LEVEL_3, 1, -1, 0, -1)", false, 0, 0, "",
         "_set_engine_par() not allowed with this parameter", ""},
        {"_set_engine_par($ENGINE_PAR_VOLUME, 1, 3, -1, -1)", false, 0, 0, "", "_set_engine_par(): non-existent group!",
         ""},
        // An integer written as it is, read as a switch; a switch written 0/1.
        {"_set_engine_par($ENGINE_PAR_START_CRITERIA_SEQ_ONLY, 5, 0, 1, -1)", false, 0, 0, "", "",
         "write 0 242 1 0 -1 value 7.00649e-45 bits 5"},
        {"$r := _get_engine_par($ENGINE_PAR_START_CRITERIA_SEQ_ONLY, 0, 1, -1)", false, 0x105, 1, "", "",
         "read 0 242 1 0 -1;"},
        {"$r := _get_engine_par($ENGINE_PAR_START_CRITERIA_KEY_MIN, 0, 1, -1)", false, 36, 36, "", "",
         "read 0 234 1 0 -1;"},
        {"_set_engine_par($ENGINE_PAR_EFFECT_BYPASS, 7, -1, 2, -1)", false, 0, 0, "", "",
         "write 0 248 2 -1 -1 value 1.4013e-45 bits 1"},
        // Convolution settings go to the worker, without the group check.
        {"_set_engine_par($ENGINE_PAR_IRC_PREDELAY, 250000, 9, 1, 0)", false, 0, 0, "", "",
         "job 129 0 '-' 9 1 0 0.25;"},
        {"@t := _get_engine_par_disp($ENGINE_PAR_VOLUME, -1, -1, -1)", false, 0, 0, "-6.0 dB", "",
         "text 0 138 -1 -1 -1;"},
        {"@t := _get_engine_par_disp($ENGINE_PAR_VOLUME, 3, -1, -1)", false, 0, 0, "",
         "_get_engine_par_disp(): non-existent group!", ""},
        {"@t := _get_engine_par_disp($ENGINE_PAR_MIDI_CHANNEL, -1, -1, -1)", false, 0, 0, "",
         "_get_engine_par_disp() not allowed with this parameter", ""},
        // In a multi script, which has no instrument, the empty text.
        {"@t := _get_engine_par_disp($ENGINE_PAR_VOLUME, -1, -1, -1)", true, 0, 0, "", "", ""},

        // Multi scripts: MIDI channels.
        {"$r := _get_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 64, -1, 0)", true, 0, -1, "",
         "_get_engine_par_m(): slot index out of bounds", ""},
        {"$r := _get_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 3, -1, 0)", true, 0, -1, "", "", ""},
        {"$r := _get_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 5, -1, 0)", true, 0, 17, "", "", ""},
        {"_set_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, -1, 3, -1, 0)", true, 0, 0, "", "", "midi 3 0;"},
        {"_set_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 64, 99, -1, 0)", true, 0, 0, "",
         "_set_engine_par_m(): value parameter out of bounds", ""},
        {"_set_engine_par_m($ENGINE_PAR_MIDI_CHANNEL, 4, 64, -1, 0)", true, 0, 0, "",
         "_set_engine_par_m(): slot index out of bounds", ""},
        // Slots: empty, instrument, bank.
        {"_set_engine_par_m($ENGINE_PAR_VOLUME, 1000, 0, -1, 0)", true, 0, 0, "",
         "_set_engine_par_m(): slot not active", ""},
        {"_set_engine_par_m($ENGINE_PAR_VOLUME, 250000, 1, -1, 4)", true, 0, 0, "", "",
         "write 128 138 -1 -1 4 value 0.25 bits 1048576000"},
        {"_set_engine_par_m($ENGINE_PAR_VOLUME, 250000, 2, -1, 0)", true, 0, 0, "", "",
         "write 256 142 -1 -1 0 value 0.25 bits 1048576000"},
        {"$r := _get_engine_par_m($ENGINE_PAR_PAN, 2, -1, 0)", true, Half, 500000, "", "", "read 256 143 -1 -1 0;"},
        {"_set_engine_par_m($ENGINE_PAR_AUX_LEVEL_1, 1, 64, -1, 0)", true, 0, 0, "",
         "_set_engine_par(): slot index out of bounds", ""},
        {"$r := _get_engine_par_m($ENGINE_PAR_AUX_LEVEL_1, 0, -1, 0)", true, 0, 0, "",
         "_get_engine_par_m(): slot not active", ""},
        // The master section.
        {"_set_engine_par_m($ENGINE_PAR_PAN, 1, -1, -1, 0)", true, 0, 0, "",
         "_set_engine_par_m() not allowed with this parameter", ""},
        {"$r := _get_engine_par_m($ENGINE_PAR_PAN, -1, -1, 0)", true, 0, 0, "",
         "_get_engine_par_m() not allowed with this parameter", ""},
        {"_set_engine_par_m($ENGINE_PAR_VOLUME, 750000, -1, -1, 0)", true, 0, 0, "", "", "master volume 0.75;"},
        {"$r := _get_engine_par_m($ENGINE_PAR_VOLUME, -1, -1, 0)", true, 0, 250000, "", "", ""},
        {"_set_engine_par_m($ENGINE_PAR_TUNE, 500000, -1, -1, 0)\n@t := _get_engine_par_disp_m($ENGINE_PAR_TUNE, -1, "
         "-1, 0)",
         true, 0, 0, "0.50", "", "master tune 1;"},
        {"@t := _get_engine_par_disp_m($ENGINE_PAR_VOLUME, -1, -1, 0)", true, 0, 0, "-12.0", "", ""},
        // Outputs by position and by identifier.
        {"$r := _get_engine_par_m($ENGINE_PAR_VOLUME, 0, -1, 0)", true, Half, 0, "",
         "_get_engine_par_m(): slot not active", ""},
        {"$r := _get_engine_par_m(20, 7, 1, 1)", true, Half, 500000, "", "", "read 8195 20 1 -1 -1;"},
        {"$r := _get_engine_par_m(20, 5, 1, 1)", true, Half, 0, "",
         "_get_engine_par_m(): output channel index out of bounds", ""},
        {"$r := _get_engine_par_m(20, 1, 1, 0)", true, Half, 0, "", "_get_engine_par(): output channel not active", ""},
        {"$r := _get_engine_par_m($ENGINE_PAR_EFFECT_TYPE, 0, 2, 0)", true, 12, 12, "", "", "read 8192 246 2 -1 -1;"},
        {"@t := _get_engine_par_disp_m($ENGINE_PAR_EFFECT_TYPE, 0, 2, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m() not allowed with this parameter", ""},
        {"@t := _get_engine_par_disp_m(20, 3, 1, 0)", true, 0, 0, "-6.0 dB", "", "text 8195 20 1 -1 -1;"},
        {"$r := _get_engine_par_m(20, 64, 1, 1)", true, Half, 0, "",
         "_get_engine_par_m(): output channel index out of bounds", ""},
        {"@t := _get_engine_par_disp_m($ENGINE_PAR_EFFECT_SUBTYPE, 0, 2, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m() not allowed with this parameter", ""},
        // Each multi built-in names itself in its lookup warnings.
        {"@t := _get_engine_par_disp_m($ENGINE_PAR_VOLUME, 64, -1, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m(): slot index out of bounds", ""},
        {"@t := _get_engine_par_disp_m($ENGINE_PAR_VOLUME, 0, -1, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m(): slot not active", ""},
        {"@t := _get_engine_par_disp_m(20, 64, 1, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m(): output channel index out of bounds", ""},
        {"@t := _get_engine_par_disp_m(20, 1, 1, 0)", true, 0, 0, "",
         "_get_engine_par_disp_m(): output channel not active", ""},
        {"_set_engine_par_m(20, 1, 64, 1, 0)", true, 0, 0, "",
         "_set_engine_par_m(): output channel index out of bounds", ""},
        {"_set_engine_par_m(20, 1, 1, 1, 0)", true, 0, 0, "", "_set_engine_par_m(): output channel not active", ""},
        {"_set_engine_par_m($ENGINE_PAR_EFFECT_BYPASS, 9, 0, 1, 0)", true, 0, 0, "", "",
         "write 8192 248 1 -1 -1 value 1.4013e-45 bits 1"},
        {"_set_engine_par_m($ENGINE_PAR_IRC_LENGTH_RATIO_ER, 100000, 7, 2, 1)", true, 0, 0, "", "",
         "job 130 8195 '-' 3 2 1 0.1;"},
        {"_set_engine_par_m(200, 1, 0, 1, 0)", true, 0, 0, "", "_set_engine_par() not allowed with this parameter", ""},
        {"$r := _get_engine_par_m(88, 0, 1, 0)", true, 0, 0, "", "_get_engine_par() not allowed with this parameter",
         ""},

        // Loads and the slot jobs: the path goes to the worker untested.
        {"_load_patch(\"/no/such/file.vqi\", 3)", true, 0, 0, "", "", "job 213 -1 '/no/such/file.vqi' 3 0 0 0;"},
        {"_load_patch(\"/tmp\", 70)", true, 0, 0, "", "", ""},
        {"_unload_slot(-1)", true, 0, 0, "", "", "job 215 -1 '-' -1 0 0 0;"},
        {"_reset_engine(2)", true, 0, 0, "", "", "job 214 -1 '-' 2 0 0 0;"},
        {"_load_ir_sample(\"a<<<b>>>/ir.wav\", 1, 1)", false, 0, 0, "", "", "job 290 0 'a<<<b>>>/ir.wav' 1 1 0 0;"},
        {"_load_ir_sample_m(\"ir.wav\", 7, 2, 1)", true, 0, 0, "", "", "job 290 8195 'ir.wav' 2 0 0 0;"},
        {"_load_ir_sample_m(\"ir.wav\", 64, 2, 0)", true, 0, 0, "",
         "_load_ir_sample_m(): output channel index out of bounds", ""},
        {"_load_ir_sample_m(\"ir.wav\", 64, 2, 1)", true, 0, 0, "",
         "_load_ir_sample_m(): output channel index out of bounds", ""},
        {"_load_ir_sample_m(\"ir.wav\", 1, 2, 0)", true, 0, 0, "", "_load_ir_sample_m(): output channel not active",
         ""},
        // Folders.
        {"@t := _get_folder(5)", false, 0, 0, "", "", ""},
        {"@t := _get_folder($GET_FOLDER_INSTALL_DIR)", false, 0, 0, "folder 0 of 0", "", ""},
        {"@t := _get_folder($GET_FOLDER_PATCH_DIR)", true, 0, 0, "folder 2 of -1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const Ran ran = RunLines(c.lines, c.multi, c.readBits);
        // The prefix is added to expected warnings only, so an empty expectation is compared with
        // an empty status.
        EXPECT_EQ(ran.warning, *c.warning != '\0' ? Warning(c.warning) : "");
        // The whole log is compared, so an extra call fails the case just as a missing one does.
        EXPECT_EQ(ran.calls, c.calls);
        EXPECT_EQ(ran.value, c.value);
        EXPECT_EQ(ran.text, c.text);
    }
}

// The master tune as a factor in the 32-bit float, read back through the
// same built-in: the quarter positions come back exactly, and the ends are
// two semitones either way.
TEST(ScriptEngineParametersTest, MasterTuneRoundTrips)
{
    // One host serves all the runs below, because the factor set by one script must still be there
    // for the next script to read.
    ParameterHost host;
    for (int32_t v : {0, 250000, 500000, 750000, 1000000}) {
        SCOPED_TRACE(v);
        RunLines("_set_engine_par_m($ENGINE_PAR_TUNE, " + std::to_string(v) + ", -1, -1, 0)", true, 0, &host);
        // The range of 1000000 covers a third of an octave, four semitones, centred on 500000. For
        // 750000 the exponent is 0.25 / 3, a twelfth, which is one semitone up or about 1.0595; 0
        // and 1000000 give a sixth of an octave down and up. The tolerance leaves room for the
        // rounding to a 32-bit float.
        EXPECT_NEAR(host.tune, std::exp2((double(v) / 1000000.0 - 0.5) / 3.0), 2e-6);
        // The position must return exactly although the factor is rounded, so the conversion back
        // has to round to the nearest step and not cut.
        EXPECT_EQ(RunLines("$r := _get_engine_par_m($ENGINE_PAR_TUNE, -1, -1, 0)", true, 0, &host).value, v);
    }
    // The centre is checked without a tolerance: a script that sets the middle must leave the
    // tuning entirely unchanged.
    RunLines("_set_engine_par_m($ENGINE_PAR_TUNE, 500000, -1, -1, 0)", true, 0, &host);
    EXPECT_EQ(host.tune, 1.0f);
}

} // namespace script_engine_parameters_test
