// Writes a multi as a user has one: an instrument in rack slot 0 with two
// scripts and two multi scripts, with persistent variables of every kind
// that keeps a value, controls, waits and loops, each variable holding a
// value other than its declared one, as after the scripts have run. The
// scripts must compile without a message.
//
//   vscripted OUT.vqm

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ScriptText {
    int32_t address;
    int32_t slot;
    const char* source;
    // The values the runs left.
    std::vector<const char*> values;
};

const ScriptText Scripts[] = {
    {0, 0,
     "on init\n"
     "declare $notes\n"
     "declare $starts\n"
     "declare %last[4] := (0)\n"
     "declare @title\n"
     "declare $turns\n"
     "declare ui_knob $depth (0, 100, 1)\n"
     "declare ui_button $hold\n"
     "declare ui_menu $mode\n"
     "declare ui_value_edit $steps (1, 16, 1)\n"
     "declare ui_table %curve[4] (2, 2, 100)\n"
     "make_persistent($notes)\n"
     "make_persistent($starts)\n"
     "make_persistent(%last)\n"
     "make_persistent(@title)\n"
     "make_persistent($depth)\n"
     "make_persistent($hold)\n"
     "make_persistent($mode)\n"
     "make_persistent($steps)\n"
     "make_persistent(%curve)\n"
     "_read_persistent_var($starts)\n"
     "inc($starts)\n"
     "@title := \"declared\"\n"
     "end on\n"
     "on note\n"
     "inc($notes)\n"
     "$turns := 0\n"
     "while ($turns < 3)\n"
     "inc($turns)\n"
     "wait(1000)\n"
     "end while\n"
     "end on\n"
     "on release\n"
     "$turns := 0\n"
     "end on\n",
     {"$notes 100", "$starts 10", "%last 60 62 64 65", "@title saved title", "$depth 42", "$hold 1", "$mode 2",
      "$steps 9", "%curve 5 -5 50 0"}},
    {0, 1,
     "on init\n"
     "declare %scale[12] := (1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1)\n"
     "declare @comment\n"
     "make_persistent(%scale)\n"
     "make_persistent(@comment)\n"
     "end on\n"
     "on controller\n"
     "wait(500)\n"
     "end on\n",
     {"%scale 1 1 0 0 1 1 1 1 0 0 1 1", "@comment two words"}},
    {-1, 0,
     "on init\n"
     "declare $events\n"
     "declare $seen\n"
     "declare @name\n"
     "declare %map[3] := (1, 2, 3)\n"
     "make_persistent($events)\n"
     "make_persistent(@name)\n"
     "make_persistent(%map)\n"
     "end on\n"
     "on midi_in\n"
     "inc($seen)\n"
     "end on\n",
     {"$events 7", "@name multi name", "%map 9 8 7"}},
    {-1, 3,
     "on init\n"
     "declare $tempo := 120\n"
     "make_persistent($tempo)\n"
     "end on\n",
     {"$tempo -2147483648"}},
};

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vscripted: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: vscripted OUT.vqm");
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    engine->rack.CreateInstrument(0, false);
    Instrument* instrument = engine->rack.GetInstrument(0);
    if (instrument == nullptr)
        return Fail("no instrument");
    instrument->EnsureGroup();
    for (const ScriptText& s : Scripts) {
        engine->SetScriptSource(s.address, s.slot, s.source, true);
        Script* script = engine->FindCompiledScript(s.address, s.slot);
        if (script == nullptr)
            return Fail("script " + std::to_string(s.slot) + " not compiled");
        if (script->errorText.Length() != 0 || script->warningText.Length() != 0)
            return Fail(std::string(script->errorText.Length() != 0 ? script->errorText.Text()
                                                                     : script->warningText.Text()));
    }
    // Once every script is compiled (a later compile empties the lists of
    // the slots it does not restart): the values, and what the writer stores
    // for each slot, the values its script holds.
    for (const ScriptText& s : Scripts) {
        Script* script = engine->FindCompiledScript(s.address, s.slot);
        for (const char* value : s.values)
            script->ApplyPersistentText(value);
        ScriptSlot& slot = s.address < 0 ? engine->rack.multiScriptSlots[s.slot] : instrument->scriptSlots[s.slot];
        script->GetPersistentVariables(slot.persistentVariables);
    }
    Path path;
    path.SetFromNativeText(argv[1]);
    return engine->SavePatchFile(-1, path, Path(), 0, false, true, -1, false) == 0 ? 0
                                                                                    : Fail(std::string(argv[1]) +
                                                                                           ": cannot be written");
}
