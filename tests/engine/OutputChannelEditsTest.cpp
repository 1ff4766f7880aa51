// The output section's edits: resizing, inserting and deleting outputs keep
// every channel on its host output and every rack slot on its physical
// output; refusals show their message and change nothing, without a
// suspension; names are cut to 16 characters; a moved record takes its
// running objects along.
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace output_channel_edits {

// One message box as RecordBox received it. `buttons` is the number of buttons offered, not which
// ones, so 1 stands for a box with a single choice.
struct ShownBox {
    std::string text;
    int icon;
    int buttons;
};

// At namespace scope because the presenter is a plain function pointer and cannot carry a list of
// its own. A test's boxes stay here after it ends, until the next ShownBoxes clears them.
std::vector<ShownBox> shown;

// Stands in for the real message box: it notes the call and answers OK at once, so an edit that
// asks or refuses runs on without a user.
int RecordBox(const char*, const char* text, const int*, int count, int, int icon)
{
    // Icon and count are both ints and come in the opposite order in the parameter list; the
    // struct's order counts here, and a swap would still compile.
    shown.push_back({text, icon, count});
    return OV::GP::AnswerOk;
}

// Redirects message boxes into `shown` for the life of the object, so it has to exist before the
// edit under test runs. Don't nest two of them: the inner destructor removes the presenter for the
// outer one as well.
class ShownBoxes {
public:
    ShownBoxes()
    {
        shown.clear();
        OV::GP::SetMessagePresenter(&RecordBox);
    }
    ~ShownBoxes() { OV::GP::SetMessagePresenter(nullptr); }
};

// Building a std::string from a null pointer is undefined, so a String without text becomes "". A
// missing name and an empty one therefore compare equal.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Outputs of the counts given (ordinary ones, named "o0", "o1", …; a
// negative count is an aux output of that many channels), the rest free;
// engine channels 0 .. total - 1 routed to host channels 0 .., the others
// unrouted.
void SetOutputs(Engine& engine, const std::vector<int>& counts)
{
    InstrumentRack& rack = engine.rack;
    // The loop below writes just the first counts.size() records; the reset is what leaves the
    // rest free.
    rack.ResetOutputChannels();
    int aux = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        rack.outputs[k].numChannels = int16_t(counts[k] < 0 ? -counts[k] : counts[k]);
        // Aux outputs are numbered from 0 in their own order and ordinary ones get -1: {6, -2, -2}
        // gives channel counts 6, 2, 2 and aux indices -1, 0, 1.
        rack.outputs[k].auxIdx = int16_t(counts[k] < 0 ? aux++ : -1);
        // The name records where an output started, so a test can follow it after records have
        // shifted.
        rack.outputs[k].name = String(("o" + std::to_string(k)).c_str());
    }
    // Aux channels count too. For {2, 2, 6, 2} the total is 12: engine channels 0 to 11 go to the
    // host channel of the same number and those from 12 on are unrouted.
    int32_t total = 0;
    for (int count : counts)
        total += count < 0 ? -count : count;
    for (int32_t c = 0; c < InstrumentRack::MixChannelCount; ++c)
        rack.hostRouting[c] = c < total ? c : InstrumentRack::Unrouted;
}

// An instrument in the slot (programs 0 .. programs - 1, a bank for more
// than one) routed to the output.
void PlaceSlot(Engine& engine, int32_t slot, int32_t output, int32_t programs = 1)
{
    if (programs > 1)
        engine.rack.ActivateSlot(slot);
    // Program numbers run through the whole rack, 128 to a slot: three programs in slot 1 are
    // numbers 128, 129 and 130.
    for (int32_t p = 0; p < programs; ++p)
        AddInstrument(engine, slot * 128 + p)->EnsureGroup();
    // Routed last, when the slot already holds its instruments.
    engine.rack.GetSlot(slot)->SetOutput(output, true);
}

// The first `count` routes, copied so that they compare with a literal list. `count` must not
// exceed InstrumentRack::MixChannelCount, as nothing checks it here.
std::vector<int32_t> Routing(const Engine& engine, int32_t count)
{
    return std::vector<int32_t>(engine.rack.hostRouting, engine.rack.hostRouting + count);
}

// Free records are skipped, so a gap does not show: {2, 0, 6} and {2, 6} give the same result.
// Where the position matters, tests also look at a record's name or its channel count.
std::vector<int> Counts(const Engine& engine)
{
    std::vector<int> counts;
    for (const EngineOutputChannel& output : engine.rack.outputs)
        if (output.numChannels > 0)
            counts.push_back(output.numChannels);
    return counts;
}

// Everything an output edit may change: the records, the routing and the
// slots' outputs.
std::string Layout(const Engine& engine)
{
    // One string, so that before and after compare in one step. It covers the effect type of
    // insert 0 but not the other inserts, and volumes to six decimals, the precision of
    // std::to_string.
    std::string text;
    for (const EngineOutputChannel& output : engine.rack.outputs)
        text += std::to_string(output.numChannels) + "/" + std::to_string(output.auxIdx) + "/" + Text(output.name) +
                "/" + std::to_string(output.volume) + "/" + std::to_string(output.effects[0].effectType) + ";";
    for (int32_t route : engine.rack.hostRouting)
        text += std::to_string(route) + ",";
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        text += std::to_string(engine.rack.GetSlot(s)->currentOutput) + ":";
    return text;
}

constexpr int32_t U = InstrumentRack::Unrouted;


// From {2, 2, 6, 2} the outputs start at engine channels 0, 2, 4 and 10. Surviving channels keep
// their host channel wherever they move, added ones start unrouted, and the host channels of
// removed ones drop out of the table.
TEST(OutputChannelEdits, ResizingMovesTheHostRoutingWithTheChannels)
{
    struct Case {
        const char* what;
        int32_t output, count;
        std::vector<int> counts;
        std::vector<int32_t> routing;
    };
    // In the first case channels 2 and 3 stay, 4 and 5 are new and unrouted, and old channels 4 to
    // 11 move up by two with their routes. In the second, channels 6 to 9 vanish, so the last
    // output's routes 10 and 11 land on channels 6 and 7.
    const std::vector<Case> cases = {
        {"output 1 grows to 4", 1, 4, {2, 4, 6, 2}, {0, 1, 2, 3, U, U, 4, 5, 6, 7, 8, 9, 10, 11, U}},
        {"the surround output shrinks to 2", 2, 2, {2, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 10, 11, U, U, U, U, U, U, U}},
        {"the last output shrinks to 1", 3, 1, {2, 2, 6, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, U, U, U, U}},
        {"the first output grows to 3", 0, 3, {3, 2, 6, 2}, {0, 1, U, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, U, U}},
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        SetOutputs(*engine, {2, 2, 6, 2});
        PlaceSlot(*engine, 0, c.output);
        // Slot 1 goes on a two-channel output other than the one being resized, which is why its
        // instrument is expected to have 2 channels in each case.
        PlaceSlot(*engine, 1, c.output == 0 ? 1 : 0);
        InstrumentSlot& slot = *engine->rack.GetSlot(0);
        // Slot 5 has no instrument but points at the resized output. Its channel count is read
        // after the routing and before the edit, so a later difference can come from the resize
        // alone.
        InstrumentSlot& empty = *engine->rack.GetSlot(5);
        empty.SetOutput(c.output, true);
        const int32_t emptyChannels = empty.channelCount;
        engine->SetOutputChannelCount(c.output, c.count);
        EXPECT_EQ(Counts(*engine), c.counts) << c.what;
        EXPECT_EQ(Routing(*engine, 15), c.routing) << c.what;
        EXPECT_EQ(slot.currentOutput, c.output) << c.what;
        EXPECT_EQ(slot.GetOutputChannelCount(), c.count) << c.what;
        EXPECT_EQ(slot.mixBuffers[0].GetChannelCount(), c.count) << c.what << ": the slot's buffers follow";
        EXPECT_EQ(slot.GetInstrument(0)->channelCount, c.count) << c.what << ": its instrument follows";
        EXPECT_EQ(empty.channelCount, emptyChannels) << c.what << ": an empty slot is not touched";
        EXPECT_EQ(engine->rack.GetSlot(1)->GetInstrument(0)->channelCount, 2) << c.what;
    }
}

TEST(OutputChannelEdits, TheCountAnOutputHasAlreadyChangesNothingNotEvenASuspension)
{
    // Nor do counts below one, which would leave a used record without
    // channels, or an insertion after a free record: no message either.
    struct Case {
        const char* what;
        std::function<void(Engine&)> edit;
    };
    // With {2, 2, 6, 2} records 0 to 3 are in use, so 4 and 5 are free. InsertOutput takes the
    // record to insert after, so position 5 names a free record itself.
    const std::vector<Case> cases = {
        {"the count it has", [](Engine& e) { e.SetOutputChannelCount(2, 6); }},
        {"a count of 0", [](Engine& e) { e.SetOutputChannelCount(1, 0); }},
        {"a negative count", [](Engine& e) { e.SetOutputChannelCount(1, -2); }},
        {"a free output", [](Engine& e) { e.SetOutputChannelCount(4, 2); }},
        {"an insertion of 0 channels", [](Engine& e) { e.InsertOutput(1, 0); }},
        {"an insertion after a free record", [](Engine& e) { e.InsertOutput(5, 2); }},
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        ShownBoxes boxes;
        SetOutputs(*engine, {2, 2, 6, 2});
        PlaceSlot(*engine, 0, 1);
        const std::string before = Layout(*engine);
        // Read after the setup, so that suspensions made while building the rack don't count
        // against the edit.
        const int32_t suspensions = engine->GetEngineSuspensionCount();
        c.edit(*engine);
        EXPECT_EQ(engine->GetEngineSuspensionCount(), suspensions) << c.what;
        EXPECT_EQ(Layout(*engine), before) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;
    }
}

TEST(OutputChannelEdits, RefusalsShowTheirMessageAndChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<int> counts;
        std::function<void(Engine&)> edit;
        const char* message;
    };
    // The channel cases go one past the limit of 64: 59 beside the other outputs' 6, 53 on top of
    // 12, and 1 on top of 64 each make 65. Inserting after record 63 fails for want of a record,
    // though 14 channels would fit, and shows the same text. In the three deletions the second
    // record is free or aux.
    const std::vector<Case> cases = {
        {"a count the other outputs leave no room for", {2, 2, 6, 2},
         [](Engine& e) { e.SetOutputChannelCount(2, 59); }, "Not enough channels available!"},
        {"an insertion after the last record", {2, 2, 6, 2}, [](Engine& e) { e.InsertOutput(63, 2); },
         "Not enough channels available!"},
        {"an insertion the channels do not allow", {2, 2, 6, 2}, [](Engine& e) { e.InsertOutput(1, 53); },
         "Not enough channels available!"},
        {"an insertion into a full rack of 64 channels", {16, 16, 16, 16}, [](Engine& e) { e.InsertOutput(3, 1); },
         "Not enough channels available!"},
        {"deleting the only output", {2}, [](Engine& e) { e.DeleteOutput(0); }, "Cannot delete last output!"},
        {"deleting when the second record is an aux output", {6, -2, -2}, [](Engine& e) { e.DeleteOutput(0); },
         "Cannot delete last output!"},
        {"deleting the aux output after the only ordinary one", {6, -2}, [](Engine& e) { e.DeleteOutput(1); },
         "Cannot delete last output!"},
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        ShownBoxes boxes;
        SetOutputs(*engine, c.counts);
        PlaceSlot(*engine, 0, 0);
        const std::string before = Layout(*engine);
        const int32_t suspensions = engine->GetEngineSuspensionCount();
        c.edit(*engine);
        // An assertion rather than an expectation, because the next lines read shown[0], which
        // does not exist if no box came up.
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, c.message) << c.what;
        EXPECT_EQ(shown[0].icon, OV::GP::IconStop) << c.what;
        EXPECT_EQ(shown[0].buttons, 1) << c.what << ": OK alone";
        EXPECT_EQ(Layout(*engine), before) << c.what;
        EXPECT_EQ(engine->GetEngineSuspensionCount(), suspensions) << c.what;
    }
}

TEST(OutputChannelEdits, DeletingTheFirstOutputMakesTheSecondTheFirstWithAllItCarries)
{
    auto engine = MakeEngine();
    SetOutputs(*engine, {2, 2, 6});
    InstrumentRack& rack = engine->rack;
    rack.outputs[1].volume = 0.5f;
    rack.outputs[1].effects[0].effectType = EffectFilter;
    rack.outputs[1].effects[0].filter.type = 6;
    // Routes that differ from the channel numbers, so the test can tell output 1's own routing
    // from a freshly numbered one.
    rack.hostRouting[2] = 7;
    rack.hostRouting[3] = 9;
    // The effect was written straight into the record; this call brings the running modules in
    // line with it before the deletion.
    rack.SyncOutputs(true, false);
    PlaceSlot(*engine, 0, 0);
    PlaceSlot(*engine, 1, 1, 3);
    PlaceSlot(*engine, 2, 2);
    ShownBoxes boxes;
    engine->DeleteOutput(0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Counts(*engine), (std::vector<int>{2, 6}));
    EXPECT_EQ(Text(rack.outputs[0].name), "o1");
    EXPECT_EQ(rack.outputs[0].volume, 0.5f);
    EXPECT_EQ(rack.outputs[0].effects[0].effectType, EffectFilter);
    // Must hold before the next line, which dereferences the object.
    ASSERT_TRUE(rack.outputs[0].modules[0].IsActive()) << "the chain is rebuilt for the record's new place";
    EXPECT_EQ(rack.outputs[0].modules[0].object->classId, EffectClassId(EffectFilter, 6));
    EXPECT_FALSE(rack.outputs[1].modules[0].HoldsObject());
    EXPECT_EQ(rack.outputs[2].numChannels, 0);
    // Channels 0 and 1 are gone and the rest move down by two, so 7 and 9 come first. Host
    // channels 7 and 9 then appear twice: two engine channels may share a host channel.
    EXPECT_EQ(Routing(*engine, 10), (std::vector<int32_t>{7, 9, 4, 5, 6, 7, 8, 9, U, U}));
    // Output 0 has none before it, so its slot stays on 0, now the former output 1. Slot 1 follows
    // its output down and the two slots share it.
    EXPECT_EQ(rack.GetSlot(0)->currentOutput, 0) << "slots on the deleted output go to the one before";
    EXPECT_EQ(rack.GetSlot(1)->currentOutput, 0);
    EXPECT_EQ(rack.GetSlot(2)->currentOutput, 1);
    EXPECT_EQ(rack.GetSlot(2)->GetInstrument(0)->channelCount, 6);
}

// All 64 records are in use with one channel each, so closing the gap reaches the very last
// record, which has no successor to take its contents from and must end up free.
TEST(OutputChannelEdits, DeletingAMiddleOrTheLastOfAFullRackLeavesAFreeRecordBehind)
{
    auto engine = MakeEngine();
    std::vector<int> counts(64, 1);
    SetOutputs(*engine, counts);
    PlaceSlot(*engine, 0, 63);
    PlaceSlot(*engine, 1, 10);
    engine->DeleteOutput(10);
    EXPECT_EQ(Counts(*engine).size(), 63u);
    EXPECT_EQ(engine->rack.outputs[63].numChannels, 0);
    EXPECT_EQ(Text(engine->rack.outputs[10].name), "o11");
    EXPECT_EQ(Text(engine->rack.outputs[62].name), "o63");
    // Slot 0 follows its output from 63 down to 62, while slot 1 loses output 10 and falls back to
    // 9.
    EXPECT_EQ(engine->rack.GetSlot(0)->currentOutput, 62);
    EXPECT_EQ(engine->rack.GetSlot(1)->currentOutput, 9);
    EXPECT_EQ(engine->rack.hostRouting[10], 11);
    EXPECT_EQ(engine->rack.hostRouting[63], U);
}

// The new output becomes record position + 1 with unrouted channels, and later records move up by
// one. Inserting 6 channels after output 0 moves slots 1, 2 and 3 to outputs 2, 3 and 4; the total
// is then 18 channels, of which the first 14 routes are compared.
TEST(OutputChannelEdits, InsertingKeepsEverySlotOnItsPhysicalOutput)
{
    struct Case {
        const char* what;
        int32_t position, count;
        std::vector<int> counts;
        std::vector<int32_t> slotOutputs;
        std::vector<int32_t> routing;
    };
    // Slot 0 on output 0, slot 1 (a bank of three programs) on output 1,
    // slot 2 on output 2, slot 3 on output 3.
    const std::vector<Case> cases = {
        {"after the last output", 3, 2, {2, 2, 6, 2, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, U, U}},
        {"between the first two", 0, 6, {2, 6, 2, 6, 2}, {0, 2, 3, 4},
         {0, 1, U, U, U, U, U, U, 2, 3, 4, 5, 6, 7}},
        {"after the surround output", 2, 1, {2, 2, 6, 1, 2}, {0, 1, 2, 4},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, U, 10, 11, U}},
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        SetOutputs(*engine, {2, 2, 6, 2});
        PlaceSlot(*engine, 0, 0);
        PlaceSlot(*engine, 1, 1, 3);
        PlaceSlot(*engine, 2, 2);
        PlaceSlot(*engine, 3, 3);
        // The record after the position, used or free, holds an effect, a
        // running object and the paths of a response.
        InstrumentRack& rack = engine->rack;
        // A reference to the place, not to the output: after the insertion it names the new
        // record, so the moved effect is looked up again at position + 2.
        EffectSlot& held = rack.outputs[c.position + 1].effects[2];
        held.effectType = EffectFilter;
        held.irc.irFile = Path::ConstructFromText(String("/tmp/a.wav"), false);
        held.irc.irFileForSave = Path::ConstructFromText(String("/tmp/b.wav"), false);
        rack.SyncOutputs(true, false);
        const DspObject* running = rack.outputs[c.position + 1].modules[2].object;
        // Has to be read before the insertion, after which this record is in use in each case. It
        // is false when inserting after output 3, where the record was free and its leftovers must
        // simply be cleared.
        const bool moves = rack.outputs[c.position + 1].numChannels > 0;
        engine->InsertOutput(c.position, c.count);
        EXPECT_EQ(Counts(*engine), c.counts) << c.what;
        const EngineOutputChannel& fresh = rack.outputs[c.position + 1];
        EXPECT_EQ(Text(fresh.name), "<new>") << c.what;
        EXPECT_EQ(fresh.auxIdx, -1) << c.what;
        EXPECT_EQ(fresh.volume, 1.0f) << c.what;
        EXPECT_EQ(fresh.version, EngineOutputChannel::CurrentVersion) << c.what;
        for (int32_t i = 0; i < EngineOutputChannel::InsertCount; ++i) {
            EXPECT_TRUE(fresh.effects[i].IsEmpty()) << c.what << ", insert " << i;
            EXPECT_FALSE(fresh.modules[i].HoldsObject()) << c.what << ", insert " << i;
            EXPECT_TRUE(fresh.effects[i].irc.irFile.IsEmpty()) << c.what << ", insert " << i;
            EXPECT_TRUE(fresh.effects[i].irc.irFileForSave.IsEmpty()) << c.what << ", insert " << i;
        }
        if (moves) {
            const EngineOutputChannel& moved = rack.outputs[c.position + 2];
            EXPECT_EQ(moved.effects[2].effectType, EffectFilter) << c.what;
            // The same pointer as before: the running object moves with its record instead of
            // being built anew.
            EXPECT_EQ(moved.modules[2].object, running) << c.what;
            EXPECT_FALSE(moved.effects[2].irc.irFileForSave.IsEmpty()) << c.what;
        }
        for (int32_t s = 0; s < 4; ++s) {
            const InstrumentSlot& slot = *engine->rack.GetSlot(s);
            EXPECT_EQ(slot.currentOutput, c.slotOutputs[size_t(s)]) << c.what << ", slot " << s;
            // Slot s began on the output named "o" + s, so the name shows that it still plays
            // there, independently of the index table above.
            EXPECT_EQ(Text(engine->rack.outputs[slot.currentOutput].name), "o" + std::to_string(s))
                << c.what << ", slot " << s;
        }
        EXPECT_EQ(Routing(*engine, 14), c.routing) << c.what;
    }
}

TEST(OutputChannelEdits, VolumeNameAndHostRoutingAreStoredAsGiven)
{
    auto engine = MakeEngine();
    SetOutputs(*engine, {2, 2});
    const int32_t suspensions = engine->GetEngineSuspensionCount();
    engine->SetOutputLevel(1, 0.25f, true);
    engine->RenameOutput(1, "A name of more than sixteen");
    engine->RenameOutput(0, "short");
    engine->SetPhysOutMapping(3, 30);
    engine->SetPhysOutMapping(2, U);
    // Channels run from 0 to 63, so 64 is one past the end; the routes compared below must not
    // show a trace of it.
    engine->SetPhysOutMapping(64, 5);
    EXPECT_EQ(engine->rack.outputs[1].volume, 0.25f);
    // Exactly 16 characters, spaces included.
    EXPECT_EQ(Text(engine->rack.outputs[1].name), "A name of more t");
    EXPECT_EQ(Text(engine->rack.outputs[0].name), "short");
    EXPECT_EQ(Routing(*engine, 5), (std::vector<int32_t>{0, 1, U, 30, U}));
    EXPECT_EQ(engine->GetEngineSuspensionCount(), suspensions);
}

TEST(OutputChannelEdits, AMovedRecordTakesItsRunningObjectsAndPathsAlong)
{
    auto engine = MakeEngine();
    SetOutputs(*engine, {2, 2});
    InstrumentRack& rack = engine->rack;
    rack.outputs[0].effects[1].effectType = EffectFilter;
    rack.outputs[0].effects[1].filter.type = 6;
    rack.outputs[0].effects[1].irc.irFile = Path::ConstructFromText(String("/tmp/a.wav"), false);
    rack.outputs[0].effects[1].irc.irFileForSave = Path::ConstructFromText(String("/tmp/b.wav"), false);
    rack.outputs[0].effects[1].irc.bypassLatencyCompensation = true;
    rack.SyncOutputs(true, false);
    DspObject* running = rack.outputs[0].modules[1].object;
    // Without this, two null pointers would compare equal below and the test would pass with
    // nothing moved.
    ASSERT_NE(running, nullptr);
    rack.outputs[1].MoveFrom(rack.outputs[0]);
    EXPECT_EQ(rack.outputs[1].modules[1].object, running);
    EXPECT_TRUE(rack.outputs[1].modules[1].IsActive());
    EXPECT_FALSE(rack.outputs[0].modules[1].HoldsObject()) << "never held by two records";
    EXPECT_EQ(Text(rack.outputs[1].name), "o0");
    EXPECT_EQ(rack.outputs[1].effects[1].effectType, EffectFilter);
    EXPECT_TRUE(rack.outputs[1].effects[1].irc.bypassLatencyCompensation);
    // Compared with the stored form of the same path rather than with the literal, as the
    // conversion may write it differently.
    EXPECT_EQ(Text(rack.outputs[1].effects[1].irc.irFile.ToStoredText()),
              Text(Path::ConstructFromText(String("/tmp/a.wav"), false).ToStoredText()));
    EXPECT_FALSE(rack.outputs[1].effects[1].irc.irFileForSave.IsEmpty());
    EXPECT_TRUE(rack.outputs[0].effects[1].irc.irFile.IsEmpty());
}

} // namespace output_channel_edits

namespace output_channel_render {

// Rack slot 0 plays half a second of a stereo sine on key 60, its output 0
// ("st. 1") first given the channel count; host channels 0..31 are kept.
struct SineOnOutput : SoundingEngine {
    // All the work happens on construction, and the zone is added before the resize, so the output
    // changes under a slot that already has an instrument. A count of 2 is what the output has
    // already, so that call is skipped.
    explicit SineOnOutput(int32_t channels)
    {
        // The second channel runs one radian ahead of the first, so swapped or doubled channels
        // would show in the comparison.
        Sample* sine = LoadSample(2, 30000, [](int32_t f, int32_t c) { return float(0.25 * std::sin(f * 0.05 + c)); });
        AddZone(sine, 0, 127, 60);
        if (channels != 2)
            engine->SetOutputChannelCount(0, channels);
        host = PlayHost({NoteOn(0, 60)}, 22050, {512}, Engine::HostOutputCount);
    }
    // Indexed by host channel first, then by frame.
    std::vector<std::vector<float>> host;
};

TEST(OutputChannelEdits, ASlotWhoseOutputGrowsPastSixteenChannelsKeepsItsOwnAndMixesWithinTheOutput)
{
    const SineOnOutput stereo(2);
    const SineOnOutput wide(20);
    // Confirms that the output did grow; otherwise the equal renderings below would prove nothing.
    EXPECT_EQ(20, wide.engine->rack.outputs[0].numChannels);
    // A slot takes at most 16 channels: it stays as it was.
    const InstrumentSlot& slot = *wide.engine->rack.GetSlot(0);
    EXPECT_EQ(0, slot.currentOutput);
    EXPECT_EQ(2, slot.channelCount);
    EXPECT_EQ(2, slot.mixBuffers[0].GetChannelCount());
    EXPECT_EQ(2, slot.GetInstrument(0)->channelCount);
    float loudest = 0.0f;
    for (float v : stereo.host[0])
        loudest = std::max(loudest, std::fabs(v));
    // Two silent renderings would be equal as well, so the stereo one must first be heard; the
    // sine peaks at 0.25 in the sample.
    EXPECT_GT(loudest, 0.1f);
    // Equal to the last bit. The added channels come after the first two, which keep host channels
    // 0 and 1.
    EXPECT_EQ(stereo.host[0], wide.host[0]);
    EXPECT_EQ(stereo.host[1], wide.host[1]);
}

} // namespace output_channel_render
