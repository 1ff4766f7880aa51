#pragma once
// The parameter calls of a hub's bound controls, recorded in order on their
// way to the real engine: each read (form and id), each write (id, the
// value's word, variant) and each undo step (address, action, details).
// Reads of an id given an answer here get that answer instead.

#include "VantrelUI/forms/ParameterCalls.h"

#include <bit>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ParameterCallsTesting {

struct Call {
    // "get", "set" or "undo".
    std::string kind;
    int32_t a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << call.kind << "(" << call.a << ", " << call.b << ", " << call.c << ", " << call.d << ")";
}

// get(form, id, address, variant), set(id, word, address, variant),
// undo(address, action, detail1, detail2).
inline Call Get(ValueForm form, int32_t id, int32_t address, int32_t variant)
{
    return {"get", int32_t(form), id, address, variant};
}
inline Call Set(int32_t id, float value, int32_t address, int32_t variant)
{
    return {"set", id, std::bit_cast<int32_t>(value), address, variant};
}
inline Call SetInteger(int32_t id, int32_t value, int32_t address, int32_t variant)
{
    return {"set", id, value, address, variant};
}
inline Call Undo(int32_t address, int32_t action, int32_t detail1, int32_t detail2)
{
    return {"undo", address, action, detail1, detail2};
}

class RecordedCalls : public ParameterCalls {
public:
    ParameterValue GetParameter(Engine& engine, int32_t address, int32_t id, ValueForm form, int32_t slot,
                                int32_t group, int32_t variant) override
    {
        calls.push_back(Get(form, id, address, variant));
        slots.push_back({slot, group});
        if (auto answer = answers.find({int32_t(form), id}); answer != answers.end())
            return answer->second;
        return ParameterCalls::GetParameter(engine, address, id, form, slot, group, variant);
    }
    void SetParameter(Engine& engine, int32_t address, int32_t id, ParameterValue value, int32_t slot,
                      int32_t group, int32_t variant) override
    {
        calls.push_back({"set", id, value.AsInteger(), address, variant});
        slots.push_back({slot, group});
        ParameterCalls::SetParameter(engine, address, id, value, slot, group, variant);
    }
    void RecordUndoStep(Engine& engine, int32_t address, int32_t action, int32_t detail1, int32_t detail2) override
    {
        calls.push_back(Undo(address, action, detail1, detail2));
        slots.push_back({0, 0});
        ParameterCalls::RecordUndoStep(engine, address, action, detail1, detail2);
    }

    // The calls of one kind only.
    std::vector<Call> Of(const std::string& kind) const
    {
        std::vector<Call> kept;
        for (const Call& call : calls)
            if (call.kind == kind)
                kept.push_back(call);
        return kept;
    }
    void Clear()
    {
        calls.clear();
        slots.clear();
    }

    std::vector<Call> calls;
    // The module slot and group of each call.
    std::vector<std::pair<int32_t, int32_t>> slots;
    // (form, id) -> the value a read answers.
    std::map<std::pair<int32_t, int32_t>, ParameterValue> answers;
};

} // namespace ParameterCallsTesting
