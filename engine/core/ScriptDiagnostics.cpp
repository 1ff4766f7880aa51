#include "engine/core/ScriptDiagnostics.h"

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <mutex>
#include <string>

namespace {

const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// A line for the script's error and one for its warning, each after the
// script's name; answers whether it has an error.
bool Describe(const Script& script, const std::string& name, std::string& lines)
{
    for (const String* text : {&script.errorText, &script.warningText})
        if (text->Length() != 0)
            lines += name + ": " + TextOf(*text) + "\n";
    return script.errorText.Length() != 0;
}

} // namespace

int32_t ListScriptDiagnostics(Engine& engine, std::string& lines)
{
    // No load replaces an instrument and no recompile a script while their
    // texts are read.
    std::unique_lock<std::recursive_mutex> loading = engine.LockLoads();
    std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
    std::lock_guard<std::mutex> reading(engine.scriptControlsMutex);
    int32_t errors = 0;
    for (int32_t n = 0; n < InstrumentRack::MultiScriptCount; ++n)
        errors += Describe(engine.rack.multiScripts[n], "multi script " + std::to_string(n + 1), lines) ? 1 : 0;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* holder = engine.rack.GetSlot(s);
        for (int16_t program : holder->usedPrograms) {
            const Instrument* instrument = holder->GetInstrument(program);
            if (instrument == nullptr)
                continue;
            const std::string owner = "rack slot " + std::to_string(s + 1) + " program " +
                                      std::to_string(program + 1) + " \"" + TextOf(instrument->name) + "\"";
            for (int32_t n = 0; n < Instrument::ScriptSlotCount; ++n)
                if (const Script* script = instrument->scripts[n])
                    errors += Describe(*script, owner + " script " + std::to_string(n + 1), lines) ? 1 : 0;
        }
    }
    return errors;
}
