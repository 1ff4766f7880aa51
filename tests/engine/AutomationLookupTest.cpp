// The per-slot automation lookup: objects added and removed through the
// engine, found per controller or host parameter slot by slot, in the order
// they were registered.
#include "engine/model/AutObj.h"
#include "engine/core/Engine.h"
#include "engine/core/EngineHost.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int32_t LookupVolumeTag = 138;
constexpr int32_t LookupPanTag = 139;
constexpr int32_t LookupSlotVolumeTag = 142;

// The objects found for a number, in the order the search gives them.
std::vector<const AutObj*> Found(Engine& engine, int32_t kind, int32_t number)
{
    std::vector<const AutObj*> found;
    for (const AutObj* o = engine.FindAutomationObject(nullptr, kind, number); o != nullptr;
         o = engine.FindAutomationObject(o, kind, number))
        found.push_back(o);
    return found;
}

TEST(AutomationLookup, ObjectsAreFoundSlotBySlotInRegistrationOrder)
{
    auto engine = MakeEngine();
    Instrument* second = AddInstrument(*engine, 2 * 128);
    Instrument* fifth = AddInstrument(*engine, 5 * 128 + 3);
    fifth->EnsureGroup();
    engine->AddAutomationObject(5 * 128 + 3, 0, -1, false, LookupPanTag, AutObjAddressMidiController, 7);
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 7);
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupPanTag, AutObjAddressMidiController, 7);
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupSlotVolumeTag, AutObjAddressHostParameter, 1023);
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressUnknown, 7);
    // Numbers past the tables never enter them; an empty slot takes nothing.
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 128);
    engine->AddAutomationObject(2 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressHostParameter, 1024);
    engine->AddAutomationObject(9 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 7);
    EXPECT_EQ(engine->rack.GetSlot(9)->automation.GetCount(), 0u);

    ASSERT_EQ(second->automation.GetCount(), 5u);
    std::vector<const AutObj*> seven = Found(*engine, AutObjAddressMidiController, 7);
    ASSERT_EQ(seven.size(), 3u);
    EXPECT_EQ(seven[0], second->automation.GetElement(0));
    EXPECT_EQ(seven[1], second->automation.GetElement(1));
    EXPECT_EQ(seven[2], fifth->GetGroup(0)->automation.GetElement(0));
    std::vector<const AutObj*> host = Found(*engine, AutObjAddressHostParameter, 1023);
    ASSERT_EQ(host.size(), 1u);
    EXPECT_EQ(host[0], engine->rack.GetSlot(2)->automation.GetElement(0));
    EXPECT_TRUE(Found(*engine, AutObjAddressMidiController, 0).empty());
    EXPECT_TRUE(Found(*engine, AutObjAddressHostParameter, 0).empty());
    EXPECT_EQ(second->automation.GetElement(0)->engine, engine.get());

    // Removing: an object without a module matches any, the insert-chain
    // flag counts for instrument objects only.
    engine->RemoveAutomationObject(2 * 128, -1, 5, true, LookupVolumeTag, AutObjAddressMidiController, 7);
    EXPECT_EQ(second->automation.GetCount(), 5u);
    engine->RemoveAutomationObject(2 * 128, -1, 5, false, LookupVolumeTag, AutObjAddressMidiController, 7);
    EXPECT_EQ(second->automation.GetCount(), 4u);
    seven = Found(*engine, AutObjAddressMidiController, 7);
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_EQ(seven[0]->parTag, LookupPanTag);

    // A value set on the target reaches every matching object.
    engine->UpdateAutomationValue(0.25f, 2 * 128, -1, 0, false, LookupPanTag);
    EXPECT_EQ(seven[0]->currentValue, 0.25f);
    EXPECT_EQ(seven[1]->currentValue, 0.0f);

    // Removing the instrument takes its objects out of the lookup.
    engine->rack.RemoveInstrument(2 * 128, false);
    seven = Found(*engine, AutObjAddressMidiController, 7);
    EXPECT_EQ(seven.size(), 1u);
    // An empty slot is passed over whatever its lookup still holds.
    InstrumentSlot& fifthSlot = *engine->rack.GetSlot(5);
    int32_t state = fifthSlot.state;
    fifthSlot.state = SlotEmpty;
    EXPECT_TRUE(Found(*engine, AutObjAddressMidiController, 7).empty());
    fifthSlot.state = state;
}

TEST(AutomationLookup, ResetStateReachesTheInstrumentItsSlotOrEverySlot)
{
    auto engine = MakeEngine();
    // Slot 1 holds programs 0 and 72 (address 200), slot 2 program 0; each
    // instrument an object of its own and one of its group, each slot one.
    const int32_t addresses[] = {128, 200, 256};
    for (int32_t address : addresses) {
        AddInstrument(*engine, address)->EnsureGroup();
        engine->AddAutomationObject(address, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 1);
        engine->AddAutomationObject(address, 0, -1, false, LookupPanTag, AutObjAddressMidiController, 2);
    }
    engine->AddAutomationObject(128, -1, -1, false, LookupSlotVolumeTag, AutObjAddressMidiController, 3);
    engine->AddAutomationObject(256, -1, -1, false, LookupSlotVolumeTag, AutObjAddressMidiController, 3);
    // Every object by its owner: "i200" the instrument's, "g200" its
    // group's, "s1" slot 1's.
    auto objects = [&] {
        std::vector<std::pair<std::string, AutObj*>> all;
        for (int32_t address : addresses) {
            Instrument* in = engine->rack.GetInstrument(address);
            all.emplace_back("i" + std::to_string(address), in->automation.GetElement(0));
            all.emplace_back("g" + std::to_string(address), in->GetGroup(0)->automation.GetElement(0));
        }
        for (int32_t s : {1, 2})
            all.emplace_back("s" + std::to_string(s), engine->rack.GetSlot(s)->automation.GetElement(0));
        return all;
    };
    ASSERT_EQ(objects().size(), 8u);
    struct Case {
        int32_t address;
        bool wholeSlot;
        std::vector<std::string> refreshed;
    } cases[] = {
        {200, false, {"i200", "g200"}},
        {200, true, {"i128", "g128", "i200", "g200", "s1"}},
        {256, true, {"i256", "g256", "s2"}},
        {-1, false, {"i128", "g128", "i200", "g200", "i256", "g256", "s1", "s2"}},
        {-1, true, {"i128", "g128", "i200", "g200", "i256", "g256", "s1", "s2"}},
        {300, false, {}},
    };
    for (const Case& c : cases) {
        for (auto& [name, o] : objects())
            o->takeOverState = 7;
        engine->ResetAutomationState(c.address, c.wholeSlot);
        std::vector<std::string> refreshed;
        for (auto& [name, o] : objects())
            if (o->takeOverState == 0)
                refreshed.push_back(name);
        std::sort(refreshed.begin(), refreshed.end());
        std::vector<std::string> expected = c.refreshed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(refreshed, expected) << c.address << (c.wholeSlot ? " whole slot" : "");
    }
}

// Records what the engine reports to the host.
class AutomationReportHost final : public EngineHost {
public:
    void SendMidi(const HostMidiOutRecord&) override {}
    void ReportAutomation(int32_t parameter, float value, int32_t) override { reports.emplace_back(parameter, value); }
    bool HasHostValue() const override { return false; }
    float GetHostValue() const override { return 0.0f; }
    bool HasHostInterface() const override { return true; }

    std::vector<std::pair<int32_t, float>> reports;
};

TEST(AutomationLookup, AValueSetReachesEveryMatchingObjectAndTheHostOnce)
{
    auto engine = MakeEngine();
    AutomationReportHost host;
    engine->SetHostObject(&host);
    Instrument* in = AddInstrument(*engine, 0);
    engine->AddAutomationObject(0, -1, -1, false, LookupPanTag, AutObjAddressMidiController, 7);
    engine->AddAutomationObject(0, -1, -1, false, LookupPanTag, AutObjAddressHostParameter, 9);
    engine->AddAutomationObject(0, -1, 2, false, LookupPanTag, AutObjAddressHostParameter, 11);
    engine->AddAutomationObject(0, -1, 5, false, LookupPanTag, AutObjAddressHostParameter, 12);
    engine->AddAutomationObject(0, -1, 2, true, LookupPanTag, AutObjAddressHostParameter, 13);
    engine->UpdateAutomationValue(0.5f, 0, -1, 2, false, LookupPanTag);
    std::vector<float> values;
    for (uint32_t i = 0; i < in->automation.GetCount(); ++i)
        values.push_back(in->automation.GetElement(i)->currentValue);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(host.reports, (std::vector<std::pair<int32_t, float>>{{9, 0.5f}}));
    engine->SetHostObject(nullptr);
}

TEST(AutomationLookupThreads, DispatchWhileObjectsAreAddedAndRemoved)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 3 * 128);
    InstrumentSlot& slot = *engine->rack.GetSlot(3);
    std::atomic<bool> done{false};
    // The dispatch reads the lookup under the engine lock that every change
    // of it holds.
    std::thread audio([&] {
        while (!done.load()) {
            // Paced like a host's audio thread, which waits for its next
            // period, so the changes are not starved of the lock.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->GetEngineLock());
            slot.ApplyMidiController(3, 0, 7, 0.5f);
            slot.ApplyHostParameter(3, 9, 0.5f);
        }
    });
    for (int round = 0; round < 200; ++round) {
        engine->AddAutomationObject(3 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 7);
        engine->AddAutomationObject(3 * 128, -1, -1, false, LookupPanTag, AutObjAddressHostParameter, 9);
        engine->RebuildAutomationLookup(-1, true);
        engine->RemoveAutomationObject(3 * 128, -1, -1, false, LookupVolumeTag, AutObjAddressMidiController, 7);
    }
    done = true;
    audio.join();
    EXPECT_EQ(engine->rack.GetInstrument(3 * 128)->automation.GetCount(), 200u);
}

} // namespace
