/*
 * Feeds MIDI messages and editor notes to an engine and compares what lands in its event pool.
 * Notes enter the pool as they are received, while controller and pitch bend changes are held per
 * channel until a flush, which queues the last value of each. Data entry for a selected parameter
 * does both: the first goes in at once, later ones wait. Most tests call the flush directly,
 * without rendering a block; editor notes wait in records of their own until ProcessBlock moves
 * them over.
 */
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Field order matters, since the expected events are written as bare lists: type without channel
// bits, channel across ports, two data values, time. For parameter events, data1 is the parameter
// number and data2 the 14-bit value.
struct Queued {
    int type, channel, data1, data2, time;
    bool operator==(const Queued&) const = default;
};

// Copies the pool in list order and leaves it as it is, so a second call sees the same events
// again until the test releases them.
std::vector<Queued> Queue(const Engine& engine)
{
    std::vector<Queued> events;
    for (InputEvent* e = engine.midiEventPool.GetHead(); e != nullptr; e = e->next)
        events.push_back({e->type, e->channel, e->data1, e->data2, e->time});
    return events;
}

void Flush(Engine& engine) { engine.FlushControllerChanges(); }

TEST(MidiIntake, HostPortsMapToEnginePortsAndChannels)
{
    // A channel is engine port × 16 plus the low four status bits: 0x9F on host port 3, mapped to
    // engine port 2, gives 2 × 16 + 15 = 47. Engine port 4 would start at channel 64, past the
    // last one, so its note is refused like those of ports without a mapping.
    auto engine = MakeEngine();
    engine->hostPorts[3].enginePort = 2;
    engine->hostPorts[4].enginePort = 4;
    struct Case {
        uint8_t status;
        int port;
        bool queued;
        int channel;
    } cases[] = {
        {0x90, 0, true, 0},   {0x95, 0, true, 5},   {0x9F, 3, true, 47},
        {0x90, 5, false, 0},  {0x90, 40, false, 0}, {0x90, -1, false, 0},
        {0x90, 4, false, 0},
    };
    for (const Case& c : cases) {
        engine->midiEventPool.ReleaseAll();
        engine->ReceiveMidiEvent(c.status, 60, 100, c.port, 0);
        std::vector<Queued> q = Queue(*engine);
        ASSERT_EQ(c.queued ? 1u : 0u, q.size()) << "port " << c.port;
        if (c.queued) {
            EXPECT_EQ((Queued{0x90, c.channel, 60, 100, 0}), q[0]);
        }
    }
}

TEST(MidiIntake, TimesAreKeptAndIdentifiersCountFromOne)
{
    auto engine = MakeEngine();
    EXPECT_EQ(0, engine->nextEventId);
    // Host offsets × 1024 plus the order at that offset; a negative time is 0.
    engine->ReceiveMidiEvent(0x90, 60, 1, 0, 5 * 1024);
    engine->ReceiveMidiEvent(0x90, 61, 1, 0, 5 * 1024 + 1);
    // The event stays third although its time becomes 0: the pool keeps the order of arrival and
    // is not sorted by time.
    engine->ReceiveMidiEvent(0x80, 60, 1, 0, -7);
    std::vector<int> times, ids;
    for (InputEvent* e = engine->midiEventPool.GetHead(); e != nullptr; e = e->next) {
        times.push_back(e->time);
        ids.push_back(e->id);
    }
    EXPECT_EQ((std::vector<int>{5120, 5121, 0}), times);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
}

TEST(MidiIntake, ControllersAreCoalescedPerBlockAfterTheNotes)
{
    auto engine = MakeEngine();
    // Values 10 to 14 at times 0 to 400: only the last, 14 at 400, is expected in the queue, with
    // its own time.
    for (int i = 0; i < 5; ++i)
        engine->ReceiveMidiEvent(0xB0, 7, uint8_t(10 + i), 0, i * 100);
    engine->ReceiveMidiEvent(0xB0, 1, 3, 0, 50);
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 20);
    engine->ReceiveMidiEvent(0xB1, 7, 99, 0, 30);
    EXPECT_EQ(1u, Queue(*engine).size());
    Flush(*engine);
    // The flush goes by channel, then by controller number, so controller 1 precedes 7 although it
    // came later, and the times 20, 50, 400, 30 are out of order.
    EXPECT_EQ((std::vector<Queued>{{0x90, 0, 60, 100, 20},
                                   {0xB0, 0, 1, 3, 50},
                                   {0xB0, 0, 7, 14, 400},
                                   {0xB0, 1, 7, 99, 30}}),
              Queue(*engine));
    // The changes were flushed: a second flush queues nothing more.
    Flush(*engine);
    EXPECT_EQ(4u, Queue(*engine).size());
    EXPECT_EQ(14, engine->midiControllers[0][7]);
}

TEST(MidiIntake, PitchBendIsStoredSignedAndQueuedOnceAsDataBytes)
{
    struct Case {
        uint8_t data1, data2;
        // Stored is data2 × 128 + data1 − 8192: {127, 127} gives 16383 − 8192 = 8191, and {1, 0}
        // gives −8191.
        int stored;
    } cases[] = {{0, 64, 0}, {127, 127, 8191}, {0, 0, -8192}, {1, 0, -8191}};
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        // This earlier bend must leave no event: the one below replaces both its value and its
        // time.
        engine->ReceiveMidiEvent(0xE2, 5, 5, 0, 10);
        engine->ReceiveMidiEvent(0xE2, c.data1, c.data2, 0, 90);
        EXPECT_EQ(c.stored, engine->midiPitchBend[2]);
        EXPECT_TRUE(Queue(*engine).empty());
        Flush(*engine);
        EXPECT_EQ((std::vector<Queued>{{0xE0, 2, c.data1, c.data2, 90}}), Queue(*engine));
    }
}

TEST(MidiIntake, RpnAndNrpnSelectionAndDataEntry)
{
    auto engine = MakeEngine();
    // A new parameter's first data entry is queued at once, later ones at
    // the flush with the last value.
    engine->ReceiveMidiEvent(0xB0, 101, 0, 0, 1);
    // Controllers 101 and 100 carry the high and low seven bits of the number, here 0 × 128 + 7 =
    // 7.
    engine->ReceiveMidiEvent(0xB0, 100, 7, 0, 2);
    engine->ReceiveMidiEvent(0xB0, 6, 64, 0, 3);
    engine->ReceiveMidiEvent(0xB0, 6, 65, 0, 4);
    // The first entry gives 64 × 128 = 8192 at time 3; the 65 at time 4 is only stored.
    EXPECT_EQ((std::vector<Queued>{{0x100, 0, 7, 64 * 128, 3}}), Queue(*engine));
    engine->ReceiveMidiEvent(0xB0, 38, 5, 0, 6);
    // Controller 38 fills the low seven bits and keeps the high ones: 65 × 128 + 5 = 8325.
    EXPECT_EQ(65 * 128 + 5, engine->rpnData[0]);
    // Empties the pool but not the pending changes, so what follows comes from the flush alone.
    engine->midiEventPool.ReleaseAll();
    Flush(*engine);
    std::vector<Queued> q = Queue(*engine);
    ASSERT_EQ(5u, q.size());
    EXPECT_EQ((Queued{0x100, 0, 7, 65 * 128 + 5, 6}), q[0]);
    // The controllers themselves follow, in ascending order.
    EXPECT_EQ((std::vector<int>{6, 38, 100, 101}), (std::vector<int>{q[1].data1, q[2].data1, q[3].data1, q[4].data1}));

    // An LSB before any MSB keeps the high bits of -1.
    engine->ReceiveMidiEvent(0xB1, 98, 7, 0, 0);
    // The 14 bits of -1 are 0x3FFF; replacing the low seven with 7 gives 0x3F87.
    EXPECT_EQ(0x3F87, engine->rpnNumber[1]);
    EXPECT_EQ(1, engine->rpnIsNrpn[1]);
    engine->ReceiveMidiEvent(0xB1, 99, 2, 0, 0);
    EXPECT_EQ(2 * 128 + 7, engine->rpnNumber[1]);
    engine->midiEventPool.ReleaseAll();
    engine->ReceiveMidiEvent(0xB1, 6, 1, 0, 9);
    // Selecting a parameter again makes the next data entry a first one, queued without a flush;
    // type 0x101 marks NRPN where RPN has 0x100.
    EXPECT_EQ((std::vector<Queued>{{0x101, 1, 2 * 128 + 7, 128, 9}}), Queue(*engine));

    // Data entry without a selected parameter queues no RPN.
    auto fresh = MakeEngine();
    fresh->ReceiveMidiEvent(0xB0, 6, 1, 0, 0);
    Flush(*fresh);
    EXPECT_EQ((std::vector<Queued>{{0xB0, 0, 6, 1, 0}}), Queue(*fresh));
}

TEST(MidiIntake, SuspendedEngineDropsEventsAndKeepsChangesForLater)
{
    auto engine = MakeEngine();
    engine->ReceiveMidiEvent(0xB0, 7, 50, 0, 0);
    engine->suspendCount = 1;
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    // This value is lost, not deferred: after the suspension the flush delivers the 50 received
    // before it.
    engine->ReceiveMidiEvent(0xB0, 7, 60, 0, 0);
    // A flush while suspended must queue nothing and also leave the pending change marked, or the
    // last flush here would find none.
    Flush(*engine);
    EXPECT_TRUE(Queue(*engine).empty());
    engine->suspendCount = 0;
    Flush(*engine);
    EXPECT_EQ((std::vector<Queued>{{0xB0, 0, 7, 50, 0}}), Queue(*engine));
}

TEST(MidiIntake, ControllerNumbersBeyondTheMidiRangeTouchNoTable)
{
    auto engine = MakeEngine();
    engine->ReceiveMidiEvent(0xB0, 200, 1, 0, 0);
    Flush(*engine);
    EXPECT_TRUE(Queue(*engine).empty());
}

TEST(MidiIntake, EditorNotesEnterTheQueueAtTheNextBlock)
{
    auto engine = MakeEngine();
    RecordingHost host;
    engine->SetHostObject(&host);
    engine->QueueChannelNoteEvent(3, 60, 90, -1);
    // Velocity 0 becomes a note off, queued with 100 as its second data byte.
    engine->QueueChannelNoteEvent(3, 61, 0, -1);
    engine->QueueChannelNoteEvent(3, PendingPitchBend, -8192, -1);
    // Unlike bends from the host, both editor bends reach the queue: −8192 as bytes 0, 0 and 8191
    // as 127, 127.
    engine->QueueChannelNoteEvent(3, PendingPitchBend, 8191, -1);
    engine->QueueChannelNoteEvent(3, PendingModulation, 40, 5);
    engine->QueueChannelNoteEvent(3, PendingProgramChange, 9, -1);
    // Key 131 yields no event, yet its record must be freed with the others.
    engine->QueueChannelNoteEvent(3, 131, 9, -1);
    float left[64] = {}, *outputs[32] = {left};
    engine->ProcessBlock(outputs, 0, 64);
    EXPECT_EQ((std::vector<Queued>{{0x90, 3, 60, 90, 0},
                                   {0x80, 3, 61, 100, 0},
                                   {0xE0, 3, 0, 0, 0},
                                   {0xE0, 3, 127, 127, 0},
                                   {0xB0, 3, 1, 40, 0},
                                   {0xC0, 3, 9, 0, 0}}),
              Queue(*engine));
    // The modulation is the fifth event, and its last argument arrives as the target address.
    EXPECT_EQ(5, engine->midiEventPool.ElementAt(4)->targetAddress);
    for (const PendingNoteEntry& entry : engine->pendingNoteRecords)
        EXPECT_EQ(-1, entry.key);
}

// Channels 64 and up name instruments as targets of the event pass: a note
// queued on such a channel would play on some other instrument.
TEST(MidiIntake, EditorNotesOutsideTheMidiChannelsAreRefused)
{
    auto engine = MakeEngine();
    for (int32_t channel : {-1, 64, 64 + 300, INT32_MIN, INT32_MAX})
        engine->QueueChannelNoteEvent(channel, 60, 90, -1);
    for (const PendingNoteEntry& entry : engine->pendingNoteRecords)
        EXPECT_EQ(-1, entry.key);
    engine->QueueChannelNoteEvent(63, 60, 90, -1);
    // Landing in record 0 also shows that the refused notes used up no record.
    EXPECT_EQ(60, engine->pendingNoteRecords[0].key) << "the last channel is taken";
    EXPECT_EQ(63, engine->pendingNoteRecords[0].channel);
}

} // namespace
