// The per-operation lookups of an instrument address and of one zone of the
// instrument found there: which slot and program an address names, what an
// empty program or an address or zone index outside the ranges gives, and
// that a lookup changes nothing.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"

#include <climits>
#include <set>

#include <gtest/gtest.h>

namespace {

struct HandleAddressCase {
    int32_t address;
    int32_t slot;
    int32_t program;
};

// The first and last program of the first slot, the first of the second,
// the last of slot 63, and the output section's slot 64.
constexpr HandleAddressCase HandleAddressCases[] = {
    {0, 0, 0}, {127, 0, 127}, {128, 1, 0}, {8191, 63, 127}, {8192, 64, 0}, {8319, 64, 127},
};

} // namespace

TEST(InstrumentHandle, AnAddressNamesTheSlotAndProgramOfItsQuotientAndRemainder)
{
    auto engine = MakeEngine();
    for (const HandleAddressCase& c : HandleAddressCases)
        engine->rack.CreateInstrument(c.address, true);
    std::set<const Instrument*> seen;
    for (const HandleAddressCase& c : HandleAddressCases) {
        Instrument* found = InstrumentHandle(*engine, c.address).instrument;
        ASSERT_NE(found, nullptr) << c.address;
        EXPECT_EQ(found, engine->rack.GetSlot(c.slot)->GetInstrument(c.program)) << c.address;
        EXPECT_EQ(found->address, c.address);
        EXPECT_TRUE(seen.insert(found).second) << c.address;
        // The patch loader's form, admitting slot 64, resolves alike.
        for (bool admitExtraSlot : {false, true})
            EXPECT_EQ(InstrumentHandle(*engine, c.address, admitExtraSlot).instrument, found) << c.address;
    }
}

TEST(InstrumentHandle, EmptyProgramsAndAddressesOutsideTheRackGiveNullAndChangeNothing)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 128);
    AddInstrument(*engine, 0);
    engine->rack.modified = false;
    const InstrumentSlot& slot1 = *engine->rack.GetSlot(1);
    const int32_t stateBefore = slot1.state;
    const auto usedBefore = slot1.usedPrograms;

    // 129 is an empty program of an occupied slot, 256 one of an empty slot;
    // -1 would be program -1 of slot 0 by a plain remainder.
    for (int32_t address : {129, 256, 8190, 8193, 8320, -1, -127, -128, INT_MIN, INT_MAX})
        EXPECT_EQ(InstrumentHandle(*engine, address).instrument, nullptr) << address;

    EXPECT_FALSE(engine->rack.modified);
    EXPECT_EQ(slot1.state, stateBefore);
    EXPECT_EQ(slot1.usedPrograms, usedBefore);
    EXPECT_EQ(engine->rack.GetInstrument(129), nullptr);
    EXPECT_EQ(engine->rack.GetSlot(2)->state, SlotEmpty);
}

TEST(ZoneHandle, GivesTheZoneAtAnIndexOfTheZoneListAndNullPastIt)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 300);
    instrument->EnsureGroup();
    instrument->AddGroup(-1);
    ASSERT_EQ(instrument->AddZone(0), 0);
    ASSERT_EQ(instrument->AddZone(1), 1);
    ASSERT_EQ(instrument->AddZone(0), 2);

    const InstrumentHandle handle(*engine, 300);
    struct Case {
        int32_t index;
        Zone* zone;
    };
    const Case cases[] = {{0, instrument->zones[0]}, {1, instrument->zones[1]}, {2, instrument->zones[2]},
                          {3, nullptr},              {-1, nullptr},             {INT_MAX, nullptr},
                          {INT_MIN, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoneHandle(handle, c.index).zone, c.zone) << c.index;

    // A handle of an empty program holds no zones.
    EXPECT_EQ(ZoneHandle(InstrumentHandle(*engine, 301), 0).zone, nullptr);
}
