// The audio thread allocates nothing while notes start, steal, release and
// end, and its blocks take no lock.
#include "tests/engine/NoteMusic.h"

#include <mutex>
#include <thread>

namespace {

TEST(AudioThread, StartsStealsReleasesAndFreesAllocateNothingAndBlocksTakeNoLock)
{
    SoundingEngine s;
    s.engine->SetMaxVoiceCount(8);
    s.engine->AllocateVoices();
    VoiceGroup& limit = *s.instrument->GetVoiceGroup(1);
    limit.maxNumVoices = 3;
    s.group->voiceGroup = 1;
    Zone* zone = s.AddZone(s.LoadSample(2, 3000, [](int32_t f, int32_t c) { return float((f + c) % 100) / 200.0f; }),
                           0, 127, 60);
    SoundingEngine::SetLoop(*zone, 0, 100, 2000);
    IntMod& envelope = s.AddVolumeEnvelope(0, 0);
    envelope.envelope.attack = 5.0f;
    envelope.envelope.sustain = 0.5f;
    envelope.envelope.release = 30.0f;
    s.RebuildModulators();
    s.engine->toneOn = true;
    s.engine->clickOn = true;

    std::vector<MidiEvent> events;
    for (int32_t i = 0; i < 40; ++i) {
        events.push_back(NoteOn(i * 300, 40 + i % 30));
        events.push_back(NoteOff(i * 300 + 700, 40 + i % 30));
    }
    s.Play(events, 20000, {256, 1024, 31});
    EXPECT_EQ(0, s.allocationsInEngine);
    EXPECT_EQ(0, s.locksInBlocks);
    EXPECT_TRUE(s.engine->voicePool.IsEmpty()) << "every voice ended";
}

TEST(AudioThread, TheLockCounterSeesLocks)
{
    std::mutex mutex;
    long before = LockCount();
    CountLocks(true);
    mutex.lock();
    mutex.unlock();
    CountLocks(false);
    EXPECT_EQ(before + 1, LockCount());
}

// A host may end its audio thread and start another, which the system may
// give the ended thread's id: the engine still tells the new thread from
// the audio thread it kept, and a parameter read there takes the engine
// lock, which only the audio thread holds already.
TEST(AudioThread, AThreadStartedAfterTheAudioThreadEndedIsNotTakenForIt)
{
    auto engine = MakeEngine();
    auto readsWithoutALock = [&] {
        const long before = LockCount();
        CountLocks(true);
        engine->GetParameter(0, 12, ValueForm::Normalized, -1, -1, -1);
        CountLocks(false);
        return LockCount() == before;
    };
    for (int round = 0; round < 20; ++round) {
        bool audioThreadReads = false;
        std::thread([&] {
            engine->CaptureAudioThread();
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            audioThreadReads = readsWithoutALock();
        }).join();
        ASSERT_TRUE(audioThreadReads);
        bool laterThreadReads = true;
        std::thread([&] { laterThreadReads = readsWithoutALock(); }).join();
        EXPECT_FALSE(laterThreadReads) << "round " << round;
    }
}

} // namespace
