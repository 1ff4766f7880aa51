#pragma once
// An engine stand-in for compiling and reading scripts: its own scanner, the
// last status text the scripts posted, and engine state a test sets.

#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <string>

class ScriptTestHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char* text) override { statusText = text; }
    // The engine takes channels 0..63 and controllers 0..128 only; anything
    // else is counted and answered with a value no script should see.
    int32_t GetScriptController(int32_t channel, int32_t controller) const override
    {
        return Valid(channel, controller) ? controllers[channel][controller] : -99999;
    }
    bool IsScriptControllerTouched(int32_t channel, int32_t controller) const override
    {
        return Valid(channel, controller) ? touched[channel][controller] : true;
    }
    bool Valid(int32_t channel, int32_t controller) const
    {
        bool valid = channel >= 0 && channel < 64 && controller >= 0 && controller <= 128;
        invalidRequests += valid ? 0 : 1;
        return valid;
    }
    uint32_t GetKeyDurationCount(int32_t key) const override { return keyDurations[key]; }
    ScriptTransport GetScriptTransport() const override { return transport; }
    int32_t GetSlotType(int32_t slot) const override { return slotTypes[slot]; }
    int32_t GetScriptGroupCount(int32_t address) const override { return address == 0 ? groups : 0; }
    int32_t GetScriptZoneCount(int32_t address) const override { return address == 0 ? zones : 0; }
    int32_t GetPlayedVoices(int32_t address, bool) const override { return address < 0 ? voices : voicesOfAddress0; }

    ScriptLexer lexer;
    std::string statusText;
    int32_t controllers[64][129] = {};
    bool touched[64][129] = {};
    uint32_t keyDurations[128] = {};
    ScriptTransport transport;
    int32_t slotTypes[65] = {};
    int32_t groups = 0;
    int32_t zones = 0;
    int32_t voices = 0;
    int32_t voicesOfAddress0 = 0;
    mutable int32_t invalidRequests = 0;
};

// A Script bound to the host: an instrument script at address 0, slot 0, or
// a multi script when multi.
inline void BindScript(Script& script, ScriptTestHost& host, bool multi)
{
    script.Bind(&host, multi ? -1 : 0, 0);
}

inline std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }
