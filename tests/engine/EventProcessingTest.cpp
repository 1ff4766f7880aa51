/*
 * Drives an engine block by block and checks how MIDI input becomes notes, releases and
 * controllers, and in what order those run. Input events wait in midiEventPool until dispatching
 * turns the due ones into records in the note, release and controller pools; processing then runs
 * the due records in time order through a recording handler and echoes those marked for output to
 * a recording host. Tests either feed raw MIDI or put records straight into the pools. Some stop
 * after dispatching, because a handled record that nothing holds is removed and could no longer be
 * inspected.
 */
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Frames in a block. Event times are in 1/1024 of a frame, so an event at 1500 * 1024 is not due
// in the first block and has 476 * 1024 left after it.
constexpr int32_t Chunk = 1024;

class EventProcessingTest : public ::testing::Test {
protected:
    EventProcessingTest() : engine(MakeEngine())
    {
        engine->SetHostObject(&host);
        engine->SetEventHandler(&handler);
    }

    // Dispatching comes first, so that input due in this block is also executed in this block.
    void Run(int32_t frames = Chunk)
    {
        engine->DispatchDueInputEvents(frames);
        engine->ProcessEvents(frames);
    }

    // Puts a note straight into the pool, past the input queue and the slots' channel matching.
    // Reset comes before the fields are set, since a pooled record may hold old values. The pool
    // must have a free record, as the result is used unchecked.
    NoteRecord* MakeNote(int32_t time, int16_t key, int16_t scriptSlot, int16_t channel = 0)
    {
        NoteRecord* note = engine->notePool.Allocate();
        note->Reset();
        note->time = time;
        note->key = key;
        note->scriptSlot = scriptSlot;
        note->channel = channel;
        note->address = 0;
        return note;
    }

    // Lists the addresses in pool order, so a comparison checks the order of creation as well as
    // the set.
    std::vector<int32_t> NoteAddresses() const
    {
        std::vector<int32_t> addresses;
        for (NoteRecord* n = engine->notePool.GetHead(); n != nullptr; n = n->next)
            addresses.push_back(n->address);
        return addresses;
    }

    std::unique_ptr<Engine> engine;
    RecordingHost host;
    RecordingHandler handler;
};

// One note on channel 0 is offered to slots in different states. Each slot spans 128 addresses. A
// midiChannel of 0 hears every channel and a value of 1 hears channel 0, the one the note comes in
// on.
TEST_F(EventProcessingTest, EachListeningSlotGetsItsOwnRecord)
{
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    AddInstrument(*engine, 256);
    // Bit 0 of the mask stands for channel 0, so this instrument hears the note by itself.
    AddInstrument(*engine, 384)->midiChannelMask = 1;
    AddInstrument(*engine, 512);
    engine->rack.midiChannel[1] = 1;
    engine->rack.midiChannel[2] = 0;
    engine->rack.ActivateSlot(5);
    engine->rack.midiChannel[5] = 0;
    // The slot also gets a matching channel below, so only the suspension can keep the note away.
    engine->rack.GetSlot(4)->suspendCount = 1;
    engine->rack.midiChannel[4] = 1;
    // A single instrument plays under program 0 whatever the slot's current
    // program; a bank plays its current program.
    engine->rack.GetSlot(0)->currentProgram = 5;
    engine->rack.ActivateSlot(6);
    AddInstrument(*engine, 6 * 128 + 3);
    engine->rack.midiChannel[6] = 0;
    // The instrument is at program 3 of the bank, so the record's address has to be 6 * 128 + 3 =
    // 771.
    engine->rack.GetSlot(6)->SetCurrentProgram(3);
    // Slots across the rack, and one whose program has gone again.
    for (int32_t s : {31, 32, 40, 63}) {
        AddInstrument(*engine, s * 128);
        engine->rack.midiChannel[s] = 0;
    }
    // Slot 40 still listens but has nothing left to play.
    engine->rack.RemoveInstrument(40 * 128, false);

    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    engine->DispatchDueInputEvents(Chunk);
    // Slot 3 listens through its instrument's channel mask; slot 4 is
    // suspended; the empty bank of slot 5 and the emptied slot 40 get
    // nothing.
    EXPECT_EQ((std::vector<int32_t>{0, 128, 256, 384, 6 * 128 + 3, 31 * 128, 32 * 128, 63 * 128}), NoteAddresses());
    // A set drops duplicates, so eight ids for eight records mean that no two share one.
    std::set<int32_t> ids;
    for (NoteRecord* n = engine->notePool.GetHead(); n != nullptr; n = n->next) {
        ids.insert(n->id);
        EXPECT_EQ(60, n->key);
        EXPECT_EQ(100, n->velocity);
        EXPECT_EQ(1, n->isNew);
    }
    EXPECT_EQ(8u, ids.size());
    EXPECT_EQ(100, engine->keyStates[1][60].velocity);
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
}

// A directed note goes to its target alone, and its own channel, 9 here, gives way to the channel
// of the target's slot.
TEST_F(EventProcessingTest, NotesDirectedToAnAddressReachItWithTheSlotsChannel)
{
    AddInstrument(*engine, 0);                     // omni slot 0
    AddInstrument(*engine, 5 * 128 + 3);           // slot 5 on channel value 5
    engine->rack.CreateInstrument(8192 + 2, true); // the output section
    ASSERT_NE(nullptr, engine->rack.GetInstrument(8192 + 2));
    engine->rack.midiChannel[0] = 0;
    engine->rack.midiChannel[5] = 5;
    // Fills a queue entry by hand in order to set a target address. midiOut asks for the echo that
    // is checked below.
    auto direct = [this](int16_t address, uint8_t key) {
        InputEvent* event = engine->AllocateInputEvent();
        event->time = 0;
        event->id = engine->NewEventId();
        event->channel = 9;
        event->type = EventNoteOn;
        event->data1 = key;
        event->data2 = 80;
        event->targetAddress = address;
        event->midiOut = 1;
    };
    direct(0, 60);
    direct(5 * 128 + 3, 61);
    direct(8192 + 2, 62);
    // Without this the notes would be removed once handled, and their addresses could not be read
    // after the run.
    handler.keepNotes = true;
    Run();
    std::vector<std::pair<int32_t, int32_t>> notes;
    for (NoteRecord* n = engine->notePool.GetHead(); n != nullptr; n = n->next)
        notes.push_back({n->address, n->channel});
    // An omni slot has no channel of its own, so its note carries -1. Slot 5 is set to 5, which is
    // channel 4 counted from zero. The output section has no slot channel and gets -1 too.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {5 * 128 + 3, 4}, {8192 + 2, -1}}), notes);
    // The echo carries the channel's low four bits, as every echo does.
    EXPECT_EQ((std::vector<SentMidi>{{0x9F, 60, 80, 0}, {0x94, 61, 80, 0}, {0x9F, 62, 80, 0}}), host.sent);
    // The release goes by address too.
    engine->NoteOff(64 + 8192 + 2, 62, 30, 0, 0);
    // Of the three held notes only the one at the output section's address is released.
    EXPECT_EQ(1, engine->releasePool.GetCount());
    // A controller for an omni slot's address touches no channel's tables.
    for (int16_t& number : engine->rpnNumber)
        number = 7;
    // As with the release, 64 is added to mark the number as an address, so 64 + 0 means address 0
    // and not a channel.
    engine->ControllerToSlots(64 + 0, EventRpn, RpnNull, 0, 0, 0);
    ASSERT_EQ(1, engine->controllerPool.GetCount());
    // Used as an index, -1 would fall before the table's first entry. The loop below finds each
    // entry still at the 7 written above.
    EXPECT_EQ(-1, engine->controllerPool.GetHead()->channel);
    Run();
    for (int16_t number : engine->rpnNumber)
        EXPECT_EQ(7, number);
}

// Index 0 holds the latest captured key and older ones move up. With a limit of 2, keys 60 and 64
// are taken and 67 comes too late, which leaves 64 and 60.
TEST_F(EventProcessingTest, CapturedNotesKeepTheLatestPairWhileArmed)
{
    Instrument* instrument = AddInstrument(*engine, 0);
    EXPECT_EQ(-1, instrument->learnedKeys[0]);
    EXPECT_EQ(0, instrument->midiLearnLimit);
    // Not armed: nothing is captured.
    engine->NoteOn(0, 50, 10, 0, engine->midiEventPool.ElementAt(0)->noteParams, 0);
    EXPECT_EQ(0, instrument->midiLearnCount);
    EXPECT_EQ(-1, instrument->learnedKeys[0]);

    instrument->learnedController[0] = 7;
    EXPECT_EQ(2, engine->StartMidiLearn(0, 2));
    EXPECT_EQ(-1, instrument->learnedController[0]) << "the controller is learnt anew";
    for (uint8_t key : {60, 64, 67}) {
        // The velocity is the key plus 1, so a velocity stored beside the wrong key would show.
        engine->ReceiveMidiEvent(0x90, key, uint8_t(key + 1), 0, 0);
        engine->DispatchDueInputEvents(Chunk);
    }
    EXPECT_EQ(2, instrument->midiLearnCount);
    EXPECT_EQ(64, instrument->learnedKeys[0]);
    EXPECT_EQ(65, instrument->learnedVelocities[0]);
    EXPECT_EQ(60, instrument->learnedKeys[1]);
    EXPECT_EQ(61, instrument->learnedVelocities[1]);

    // Armed again, the next pair is captured over the old one.
    engine->StartMidiLearn(0, 2);
    EXPECT_EQ(0, instrument->midiLearnCount);
    // Arming resets the count but keeps the stored keys, so the first new key pushes 64 to index 1
    // while the count is only 1.
    engine->NoteOn(0, 70, 90, 0, engine->midiEventPool.ElementAt(0)->noteParams, 0);
    EXPECT_EQ(70, instrument->learnedKeys[0]);
    EXPECT_EQ(64, instrument->learnedKeys[1]);
    EXPECT_EQ(1, instrument->midiLearnCount);
    // A limit of 0 disarms the capture, so key 71 is not taken.
    engine->StartMidiLearn(0, 0);
    engine->NoteOn(0, 71, 90, 0, engine->midiEventPool.ElementAt(0)->noteParams, 0);
    EXPECT_EQ(70, instrument->learnedKeys[0]);
    // An address without instrument changes nothing.
    EXPECT_EQ(2, engine->StartMidiLearn(300, 2));
}

// A note-on with velocity 0 is a note-off in MIDI. It carries no release velocity, and the engine
// fills in 100.
TEST_F(EventProcessingTest, ZeroVelocityNoteOnReleasesWithVelocity100)
{
    AddInstrument(*engine, 0);
    // The note has to outlive the first block, or there would be nothing left to release.
    handler.keepNotes = true;
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    Run();
    engine->ReceiveMidiEvent(0x90, 60, 0, 0, 10);
    // Only dispatched, so the release record is still in its pool.
    engine->DispatchDueInputEvents(Chunk);
    ReleaseRecord* release = engine->releasePool.GetHead();
    ASSERT_NE(nullptr, release);
    EXPECT_EQ(100, release->releaseVelocity);
    // Note and release point at each other. That link is what marks the note as already released
    // for the second note-off below.
    EXPECT_EQ(engine->notePool.GetHead(), release->note);
    EXPECT_EQ(release, release->note->release);
    EXPECT_EQ(1, engine->keyStates[1][60].released);
    // A released note is not released again.
    engine->ReceiveMidiEvent(0x80, 60, 0, 0, 20);
    engine->DispatchDueInputEvents(Chunk);
    EXPECT_EQ(1, engine->releasePool.GetCount());
}

// Slot 0 needs 10 + 5 = 15 frames and slot 1 none, so the record of slot 1 is put back by 15 *
// 1024 units to sound together with the other.
TEST_F(EventProcessingTest, RecordsOfFasterInstrumentsWaitForTheSlowestOne)
{
    Instrument* slow = AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    slow->insertLatency = 10;
    slow->sendLatency = 5;
    // The latencies were written straight into the instrument, and this call makes the engine work
    // out the maximum again.
    engine->OnRackChanged();
    EXPECT_EQ(15, engine->maxInstrumentLatency);
    engine->rack.midiChannel[1] = 1;
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 7);
    engine->DispatchDueInputEvents(Chunk);
    NoteRecord* first = engine->notePool.GetHead();
    EXPECT_EQ(7, first->time);
    EXPECT_EQ(7 + 15 * 1024, first->next->time);
    // The time of arrival is kept without the added delay.
    EXPECT_EQ(7, first->next->inputTime);
}

TEST_F(EventProcessingTest, EventsForLoadingSlotsWaitInTheQueue)
{
    AddInstrument(*engine, 0);
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    // Ties the queued event to slot 0, the same bit that is marked as loading on the next line.
    engine->midiEventPool.GetHead()->slotSet = 1;
    engine->loadingSlotsMask = 1;
    Run();
    // The event stays queued and is marked as waiting. Its time does not run on meanwhile: once
    // the mask is cleared, it executes at 0 in the next block.
    EXPECT_EQ(1, engine->midiEventPool.GetCount());
    EXPECT_EQ(1, engine->midiEventPool.GetHead()->waiting);
    EXPECT_TRUE(engine->notePool.IsEmpty());
    engine->loadingSlotsMask = 0;
    Run();
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 0, 60}}), handler.executed);
}

// 0xC4 is a program change on channel 4, which the omni slot hears. The bank is empty, so a
// program can be selected before it holds an instrument.
TEST_F(EventProcessingTest, ProgramChangesSelectTheProgramOfListeningBanks)
{
    engine->rack.ActivateSlot(2);
    engine->rack.midiChannel[2] = 0;
    engine->ReceiveMidiEvent(0xC4, 9, 0, 0, 0);
    Run();
    EXPECT_EQ(9, engine->rack.GetSlot(2)->currentProgram);
}

// The events arrive out of order on purpose: 900, 100, 500 and 1500 frames.
TEST_F(EventProcessingTest, DueRecordsRunInTimeOrderAndLaterOnesAge)
{
    AddInstrument(*engine, 0);
    engine->ReceiveMidiEvent(0x90, 62, 100, 0, 900 * 1024);
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 100 * 1024);
    engine->ReceiveMidiEvent(0xB0, 7, 100, 0, 500 * 1024);
    engine->ReceiveMidiEvent(0x90, 64, 100, 0, 1500 * 1024);
    engine->FlushControllerChanges();
    Run();
    EXPECT_EQ((std::vector<Executed>{
                  {WorkNote, 100 * 1024, 60}, {WorkController, 500 * 1024, 7}, {WorkNote, 900 * 1024, 62}}),
              handler.executed);
    ASSERT_EQ(1, engine->midiEventPool.GetCount());
    // 1500 frames less the block of 1024 leaves 476, which is the time the note then runs at in
    // the second block.
    EXPECT_EQ(476 * 1024, engine->midiEventPool.GetHead()->time);
    handler.executed.clear();
    Run();
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 476 * 1024, 64}}), handler.executed);
}

// The notes are made in the order of slots 2, 0 and 1, so the order of creation cannot produce the
// expected result.
TEST_F(EventProcessingTest, EqualTimesRunInScriptSlotOrder)
{
    MakeNote(0, 2, 2);
    MakeNote(0, 0, 0);
    // The owner lends its script slot 1 to the release, and its time of 2000 frames keeps it out
    // of this block.
    NoteRecord* owner = MakeNote(2000 * 1024, 1, 1);
    ReleaseRecord* release = engine->releasePool.Allocate();
    release->Reset();
    release->key = 1;
    release->note = owner;
    Run();
    // The release sorts by its note's script slot; the owner note itself is
    // not due yet.
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 0, 0}, {WorkRelease, 0, 1}, {WorkNote, 0, 2}}), handler.executed);
}

// The records are created in the reverse of the expected order, controller first and due note
// last, so only the rule for ties can put them right.
TEST_F(EventProcessingTest, EqualTimesAndSlotsRunNotesThenReleasesThenControllers)
{
    ControllerRecord* controller = engine->controllerPool.Allocate();
    controller->Reset();
    controller->type = 0xB0;
    controller->data1 = 7;
    controller->scriptSlot = 0;
    NoteRecord* owner = MakeNote(2000 * 1024, 1, 0);
    ReleaseRecord* release = engine->releasePool.Allocate();
    release->Reset();
    release->key = 1;
    release->note = owner;
    MakeNote(0, 5, 0);
    Run();
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 0, 5}, {WorkRelease, 0, 1}, {WorkController, 0, 7}}),
              handler.executed);
}

// Whether a handled note stays depends on the handler: by default nothing holds it, and keepNotes
// makes the handler hold on to it.
TEST_F(EventProcessingTest, NotesNothingHoldsAreRemovedAtOnceHeldOnesStay)
{
    MakeNote(0, 60, -1);
    Run();
    EXPECT_TRUE(engine->notePool.IsEmpty());
    handler.keepNotes = true;
    NoteRecord* held = MakeNote(3 * 1024, 61, -1);
    held->inputTime = 1500 * 1024;
    Run();
    EXPECT_EQ(1, engine->notePool.GetCount());
    EXPECT_EQ(1, held->handled);
    // The arrival time of a held note ages with the blocks too: 1500 - 1024 = 476 frames.
    EXPECT_EQ(476 * 1024, held->inputTime);
    // Handled and held, it is neither executed again nor removed.
    Run();
    // One execution for each of the two notes, none added by the third block.
    EXPECT_EQ(2u, handler.executed.size());
    EXPECT_EQ(1, engine->notePool.GetCount());
}

// While note 60 runs it creates note 61, due at the same time. The new note has to run before note
// 62, which was in the list already but is due only at frame 100.
TEST_F(EventProcessingTest, RecordsCreatedWhileTheListRunsJoinItInTimeOrder)
{
    MakeNote(0, 60, -1);
    MakeNote(100 * 1024, 62, -1);
    handler.onNote = [this](NoteRecord& note) {
        if (note.key == 60)
            MakeNote(0, 61, 3);
    };
    Run();
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 0, 60}, {WorkNote, 0, 61}, {WorkNote, 100 * 1024, 62}}),
              handler.executed);
}

TEST_F(EventProcessingTest, AHandlerThatRequeuesEveryNoteCannotHoldTheBlock)
{
    // Each note creates the next one, due at once; a safety stop keeps an
    // unbounded loop from running for ever.
    int created = 0;
    // Each new key is one higher than the last, so a key tells how many notes ran before it.
    handler.onNote = [&](NoteRecord& note) {
        if (created < 100000) {
            ++created;
            MakeNote(0, int16_t(note.key + 1), -1);
        }
    };
    MakeNote(0, 0, -1);
    engine->ProcessEvents(Chunk);
    // One pass runs the first note; each further pass the note the previous
    // one created, and so does the one visit of what the last pass made.
    const int32_t runs = Engine::EventPassLimit + 1;
    EXPECT_EQ(size_t(runs), handler.executed.size());
    // Notes 0 to runs - 1 have run and are gone, which leaves the one with key runs.
    ASSERT_EQ(1, engine->notePool.GetCount());
    EXPECT_EQ(runs, engine->notePool.GetHead()->key);
    // Ageing by a block would make the time negative, so 0 shows that it is held at the start of
    // the block.
    EXPECT_EQ(0, engine->notePool.GetHead()->time) << "due at the next block's start";
    EXPECT_TRUE(engine->schedulePool.IsEmpty());
    // The rest waits for the next block, which goes on from there.
    engine->ProcessEvents(Chunk);
    EXPECT_EQ(size_t(2 * runs), handler.executed.size());
    // The second block runs keys runs to 2 * runs - 1, so the last key plus 1 is 2 * runs.
    EXPECT_EQ(2 * runs, handler.executed.back().data + 1);
}

// The engine would itself remove this unheld note after the handler. Releasing it a second time
// would count the pool down twice and give 0 instead of 1.
TEST_F(EventProcessingTest, AHandlerThatFreesItsNoteLeavesThePoolCountRight)
{
    handler.onNote = [this](NoteRecord& note) { engine->notePool.Release(&note); };
    MakeNote(0, 60, -1);
    NoteRecord* later = MakeNote(2000 * 1024, 61, -1);
    Run();
    EXPECT_EQ(1, engine->notePool.GetCount());
    EXPECT_EQ(later, engine->notePool.GetHead());
    EXPECT_EQ(later, engine->notePool.GetTail());
}

// The null parameter turns the stored number into -1. The record is used up without reaching the
// handler.
TEST_F(EventProcessingTest, NullRpnOnlyDeselectsTheParameter)
{
    engine->rpnNumber[4] = 7;
    ControllerRecord* record = engine->controllerPool.Allocate();
    record->Reset();
    record->time = 0;
    record->channel = 4;
    record->type = EventRpn;
    record->data1 = RpnNull;
    record->data2 = 0;
    Run();
    EXPECT_EQ(-1, engine->rpnNumber[4]);
    EXPECT_TRUE(handler.executed.empty());
    EXPECT_TRUE(engine->controllerPool.IsEmpty());
}

// The channels 17 and 33 both have the low four bits 1, so each status byte ends in 1. Offsets are
// whole frames: 3 * 1024 + 5 becomes 3.
TEST_F(EventProcessingTest, ProcessedEventsAreEchoedWithTheirChannelNibbleAndOffset)
{
    NoteRecord* note = MakeNote(3 * 1024 + 5, 60, -1, 17);
    note->velocity = 90;
    note->midiOut = 1;
    handler.keepNotes = true;
    ReleaseRecord* release = engine->releasePool.Allocate();
    release->Reset();
    release->time = 9 * 1024;
    release->key = 60;
    release->note = note;
    release->midiOut = 1;
    auto controller = [this](int16_t type, int16_t data1, int16_t data2, int32_t time) {
        ControllerRecord* record = engine->controllerPool.Allocate();
        record->Reset();
        record->time = time;
        record->channel = 33;
        record->type = type;
        record->data1 = data1;
        record->data2 = data2;
        record->midiOut = 1;
    };
    controller(EventRpn, 0, 0x2000, 20 * 1024);
    controller(EventNrpn, 0x181, 0x7F, 30 * 1024);
    controller(EventPitchBend, 1, 2, 40 * 1024);
    controller(EventPolyPressure, 60, 2, 50 * 1024);
    Run();
    // A release goes out as a note-on with velocity 0. A parameter change becomes four controllers
    // one frame apart, each number and value split into seven-bit halves: 0x2000 is 64 and 0, and
    // 0x181 is 3 and 1. The poly pressure record has no echo.
    EXPECT_EQ((std::vector<SentMidi>{{0x91, 60, 90, 3},
                                     {0x91, 60, 0, 9},
                                     {0xB1, 101, 0, 20},
                                     {0xB1, 100, 0, 21},
                                     {0xB1, 6, 64, 22},
                                     {0xB1, 38, 0, 23},
                                     {0xB1, 99, 3, 30},
                                     {0xB1, 98, 1, 31},
                                     {0xB1, 6, 0, 32},
                                     {0xB1, 38, 0x7F, 33},
                                     {0xE1, 1, 2, 40}}),
              host.sent);
}

// A suspended engine discards its input, unlike a loading slot, whose events wait in the queue.
TEST_F(EventProcessingTest, SuspendedEngineConsumesInputWithoutEffect)
{
    AddInstrument(*engine, 0);
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    engine->suspendCount = 1;
    Run();
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    EXPECT_TRUE(engine->notePool.IsEmpty());
}

TEST_F(EventProcessingTest, FullPoolsDropWhatTheyWouldHaveCreated)
{
    AddInstrument(*engine, 0);
    // Takes records until the pool answers null, which leaves it full.
    while (engine->midiEventPool.Allocate() != nullptr) {
    }
    int32_t id = engine->nextEventId;
    engine->ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    engine->ReceiveMidiEvent(0xB0, 7, 1, 0, 0);
    engine->FlushControllerChanges();
    // No event was created, so no id was used up either.
    EXPECT_EQ(id, engine->nextEventId);
    engine->midiEventPool.ReleaseAll();

    while (engine->notePool.Allocate() != nullptr) {
    }
    // With the note pool full the call creates nothing and again takes no id.
    engine->NoteOn(0, 60, 100, 0, engine->midiEventPool.ElementAt(0)->noteParams, 0);
    EXPECT_EQ(id, engine->nextEventId);
    engine->notePool.ReleaseAll();

    // A full work list leaves the due records beyond it unhandled; a later
    // call posts them.
    for (int i = 0; i < Engine::WorkItemPoolCapacity; ++i)
        MakeNote(0, 1, -1);
    // One note more than the work list can hold, so exactly this one is left over.
    NoteRecord* last = MakeNote(0, 2, -1);
    engine->ProcessEvents(Chunk);
    EXPECT_EQ(size_t(Engine::WorkItemPoolCapacity), handler.executed.size());
    EXPECT_EQ(0, last->handled);
    // The others were handled and removed, so the leftover is now at the head of the pool.
    EXPECT_EQ(last, engine->notePool.GetHead());
    handler.executed.clear();
    engine->ProcessEvents(Chunk);
    EXPECT_EQ((std::vector<Executed>{{WorkNote, 0, 2}}), handler.executed);
}

// A key of 200 still makes a note and a release that belong together, but it must not be used as
// an index into the key tables.
TEST_F(EventProcessingTest, KeysBeyondTheMidiRangeIndexNoKeyTable)
{
    AddInstrument(*engine, 0);
    // The events below come in by host port 1, which is led to engine port 0.
    engine->hostPorts[1].enginePort = 0;
    // An index past the end of one table would land in the next, so both tables are copied and
    // compared whole.
    KeyState before[2][Engine::KeyCount];
    std::copy(&engine->keyStates[0][0], &engine->keyStates[0][0] + 2 * Engine::KeyCount, &before[0][0]);
    handler.keepNotes = true;
    engine->ReceiveMidiEvent(0x90, 200, 100, 1, 0);
    Run();
    engine->ReceiveMidiEvent(0x80, 200, 100, 1, 0);
    engine->DispatchDueInputEvents(Chunk);
    EXPECT_EQ(200, engine->notePool.GetHead()->key);
    EXPECT_EQ(engine->releasePool.GetHead(), engine->notePool.GetHead()->release);
    for (int table = 0; table < 2; ++table)
        for (int key = 0; key < Engine::KeyCount; ++key) {
            EXPECT_EQ(before[table][key].velocity, engine->keyStates[table][key].velocity);
            EXPECT_EQ(before[table][key].released, engine->keyStates[table][key].released);
        }
}

} // namespace
