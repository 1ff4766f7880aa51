// Bytes become a run of engine-parameter writes and reads by id on a
// populated rack: ids -5..400, every value form and some that are none, any
// 32-bit value (NaN and infinities among them), sub-indexes, groups and
// elements -20..300, addresses -20..8400 and a few that name something, in
// both contexts and the output section. Nothing may read or write out of
// range, overflow, or hand back a text that is not a terminated string.

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "programs/startup/EngineStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class CallBytes {
public:
    CallBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        return w;
    }
    int32_t Range(int32_t low, int32_t high) { return low + int32_t(Word() % uint32_t(high - low + 1)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Two instruments, one with three groups whose modules and chains hold
// effects, modulators and sources; output channel 0 with an insert.
struct ParameterFuzzing {
    ParameterFuzzing()
    {
        StartEngineServices();
        engine = std::make_unique<Engine>();
        engine->SetSampleRate(44100);
        engine->rack.SetDefaultOutputs();
        for (int32_t address : {0, 3 * 128 + 5}) {
            engine->rack.CreateInstrument(address, false);
            Instrument& in = *engine->rack.GetInstrument(address);
            in.EnsureGroup();
            in.AddGroup(-1);
            in.AddGroup(-1);
            ProvideEffectSlot(in.insertEffects[0])->effectType = EffectGainer;
            ProvideEffectSlot(in.insertEffects[2])->effectType = EffectFilter;
            ProvideEffectSlot(in.sendEffects[2])->effectType = EffectDelay;
            for (int32_t g = 0; g < in.GetGroupCount(); ++g) {
                Group& group = *in.GetGroup(g);
                group.playbackMode.type = g + 1;
                EffectSlot& slot = *ProvideEffectSlot(group.insertFx[1]);
                slot.effectType = EffectFilter;
                slot.filter.type = 2 + g % 2;
                IntMod& mod = *ProvideIntMod(group.intMods[g]);
                mod.kind = IntModEnvelope;
                mod.targetCount = 1;
                mod.targets[0] = {138, -1, 0.5f};
                // An LFO, a step modulator or a glide beside it.
                IntMod& other = *ProvideIntMod(group.intMods[4 + g]);
                other.kind = IntModLfo + 2 * g;
                other.targetCount = 1;
                other.targets[0] = {6, -1, 0.25f};
                ExtMod& source = *ProvideExtMod(group.extMods[3]);
                source.active = 1;
                source.source = 7;
                source.targetCount = 1;
                source.targets[0] = {139, -1, 0.5f};
                group.RebuildDspObjects(true);
            }
            in.RebuildInsertEffects(false);
            in.RebuildSendEffects(false);
        }
        engine->rack.outputs[0].effects[0].effectType = EffectGainer;
        engine->rack.SyncOutputs(false, false);
    }

    std::unique_ptr<Engine> engine;
};

ParameterFuzzing& FuzzState()
{
    static ParameterFuzzing state;
    return state;
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

int32_t Address(CallBytes& bytes)
{
    static const int32_t named[] = {0, 1, 3 * 128 + 5, 3 * 128, 8192, 8192 + 1, 8192 + 63, 8192 + 64};
    uint8_t pick = bytes.Byte();
    return pick < 160 ? named[pick % 8] : bytes.Range(-20, 8400);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Engine& engine = *FuzzState().engine;
    CallBytes bytes(data, size);
    for (int32_t call = 0; call < 64 && bytes.More(); ++call) {
        uint8_t kind = bytes.Byte();
        int32_t address = Address(bytes);
        int32_t id = bytes.Range(-5, 400);
        auto form = ValueForm(bytes.Range(-1, 4));
        uint32_t bits = bytes.Word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        int32_t subIndex = bytes.Range(-20, 300);
        int32_t group = bytes.Byte() < 128 ? bytes.Range(-1, 3) : bytes.Range(-20, 300);
        int32_t element = bytes.Range(-20, 300);
        if (kind % 2 == 0) {
            Require(engine.SetParameter(address, id, form, value, subIndex, group, element, kind & 2, false) == 0);
        } else {
            ParameterValue read = engine.GetParameter(address, id, form, subIndex, group, element);
            Require(std::strlen(read.AsText()) < ParameterTextCapacity);
        }
    }
    return 0;
}
