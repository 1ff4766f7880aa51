#pragma once
// What a Script needs of the engine that holds it. The engine implements it;
// a Script reaches its engine only through this, so the script folder stays
// below the engine's.

#include <cstdint>

class ScriptLexer;

// The transport as the host last reported it.
struct ScriptTransport {
    // Beats per minute.
    float tempo = 120.0f;
    int16_t signatureNumerator = 4;
    int16_t signatureDenominator = 4;
    // In samples; the bar length is 0 until the host reports a signature.
    uint32_t barLength = 0;
    // Where the current block starts within the bar.
    uint32_t barPosition = 0;
    // Samples since the engine started, wrapping.
    uint32_t sampleCounter = 0;
    float sampleRate = 0.0f;
};

class ScriptHost {
public:
    // The engine's one scanner, shared by every compilation of its scripts
    // one at a time under the scanner's lock.
    virtual ScriptLexer& GetScriptLexer() = 0;
    // Shows a text (at most 255 characters are kept) in the engine's status
    // line and marks it changed for the editor.
    virtual void PostStatusText(const char* text) = 0;

    // What the built-in variables read. Channels are 0..63 and keys 0..127
    // (the Script checks them). Controller 128 is the channel's pitch bend,
    // centred on 0.
    virtual int32_t GetScriptController(int32_t channel, int32_t controller) const = 0;
    virtual bool IsScriptControllerTouched(int32_t channel, int32_t controller) const = 0;
    // Samples since the key's last note-on.
    virtual uint32_t GetKeyDurationCount(int32_t key) const = 0;
    virtual ScriptTransport GetScriptTransport() const = 0;
    // Rack slot 0..64 (64 the extra slot): 0 empty, 1 an instrument, 2 a bank.
    virtual int32_t GetSlotType(int32_t slot) const = 0;
    // Of the instrument at an address; 0 when there is none.
    virtual int32_t GetScriptGroupCount(int32_t address) const = 0;
    virtual int32_t GetScriptZoneCount(int32_t address) const = 0;
    // Sounding voices: all of the engine for a negative address, else those
    // of the address (per instrument) or of the rack slot.
    virtual int32_t GetPlayedVoices(int32_t address, bool perInstrument) const = 0;

protected:
    ~ScriptHost() = default;
};
