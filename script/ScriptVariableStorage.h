#pragma once
// The storage of each kind of script variable. Controls keep only their
// index in the Script's table of controls of their kind; the control's own
// value lives in its record.

#include "script/Script.h"

#include <cstring>
#include <memory>
#include <vector>

// Integer, Constant and the control kinds.
struct IntegerVariable final : ScriptVariable {
    int32_t value = 0;
};

struct AliasVariable final : ScriptVariable {
    // The index of the variable it stands for; -1 unbound.
    int32_t target = -1;
};

// The text of a string variable or cell, with room for the longest text a
// string expression makes reserved when the variable is declared: storing
// a text, which callbacks do on the audio thread, takes no memory.
class ScriptText {
public:
    static constexpr int32_t Limit = ScriptStringExpression::TextLimit;

    // The text cut to Limit characters; null stores the empty text.
    void Assign(const char* text)
    {
        const std::size_t n = text != nullptr ? strnlen(text, Limit) : 0;
        std::memcpy(chars_, text, n);
        chars_[n] = '\0';
    }
    const char* Text() const { return chars_; }

private:
    char chars_[Limit + 1] = {};
};

struct StringVariable final : ScriptVariable {
    ScriptText text;
};

struct IntegerArrayVariable final : ScriptVariable {
    static constexpr int32_t MaximumCells = 512;
    std::vector<int32_t> cells;
};

struct StringArrayVariable final : ScriptVariable {
    std::vector<ScriptText> cells;
};

// One value per record of the engine's note pool, addressed by the note's
// pool index, so it never runs out.
struct PolyphonicVariable final : ScriptVariable {
    static constexpr int32_t SlotCount = 8192;
    PolyphonicVariable() : slots(new int32_t[SlotCount]()) {}

    int32_t initialValue = 0;
    std::unique_ptr<int32_t[]> slots;
};

// The variable an id names as the table holds it, an alias not followed;
// null for an id outside the table (the run-time variables, -1). The quick
// reads and writes of plain integers and array cells start here; every
// other kind goes the general way.
inline ScriptVariable* FindTableVariable(const Script& script, int32_t id)
{
    const uint32_t n = uint32_t(id) - uint32_t(Script::FirstVariableId);
    return n < script.variables.size() ? script.variables[n].get() : nullptr;
}

// The table of controls a variable of a control kind indexes; -1 for other
// kinds.
int32_t ControlTableOf(int32_t variableKind);
