// What the effect panels read and set: the impulse response of a
// convolution slot (stepping through its folder, its envelope committed,
// its peaks against numpy), the speaker count, source places, filter curve
// and limiter reduction of running effects, the latency, the status line
// and the beat mark. Services meant for one kind of slot ignore the others.
#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "effects/filters/FilterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/ExternalTools.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace effect_view_services {

// Dividing by 128 gives rack slot 2, which the constructor routes to an output. Address + 5 and
// Address + 9 fall into the same slot but hold no instrument.
constexpr int32_t Address = 2 * 128;

// A null text becomes an empty string, because std::string must not be built from a null pointer.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }
std::string Stored(const Path& path) { return Text(path.ToStoredText()); }

// Gives a test an engine with one instrument at Address, one group in it and a scratch folder of
// its own. Put writes records, and a rebuild or the service under test turns them into running
// modules, which RunningConvolution and Response then inspect. The convolution library may fail to
// bind; tests that need it look at loaded and skip.
class EffectViewServices : public ::testing::Test {
protected:
    EffectViewServices() : engine(MakeEngine())
    {
        // Unloading first makes loaded tell the outcome of this load and not of one left from an
        // earlier test.
        UnloadConvolutionExtension();
        loaded = LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER) == 1;
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, Address);
        instrument->EnsureGroup();
        engine->rack.GetSlot(Address / 128)->SetOutput(0, true);
        // The process id and the test's name keep runs that go on side by side out of each other's
        // files.
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/effect-views-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~EffectViewServices() override
    {
        // The convolution instances go before the library does.
        for (EffectSlot* record : instrument->insertEffects)
            if (record != nullptr)
                record->effectType = EffectEmpty;
        for (EffectSlot* record : instrument->sendEffects)
            if (record != nullptr)
                record->effectType = EffectEmpty;
        // The records are empty by now, so rebuilding from them drops the instrument's running
        // convolutions.
        instrument->RebuildInsertEffects(false);
        instrument->RebuildSendEffects(false);
        // The output channels were not emptied above, so their modules go with the engine, which
        // therefore has to end before the library is unloaded. The instrument pointer is not to be
        // used after this.
        engine.reset();
        UnloadConvolutionExtension();
        std::filesystem::remove_all(folder);
    }

    // Changes the record alone; no module runs for it until the effects are rebuilt or a service
    // brings them in line. Passing insert as false picks the send effects.
    EffectSlot& Put(int32_t slot, int32_t type, bool insert = true)
    {
        EffectSlot& record = *ProvideEffectSlot((insert ? instrument->insertEffects : instrument->sendEffects)[slot]);
        record.effectType = type;
        return record;
    }
    // A stereo 16-bit response of frames frames: a decaying alternation.
    std::string WriteResponse(const std::string& name, int32_t frames)
    {
        std::vector<int16_t> values;
        // Frame 0 is 20000 on the left and 0 on the right. Frame 1 has a decay of about 0.9967,
        // giving -9966 and 597 after the cast cuts off the fraction. The two channels differ, so a
        // mix-up between them would show.
        for (int32_t f = 0; f < frames; ++f) {
            const double decay = std::exp(-double(f) / 300.0);
            values.push_back(int16_t(20000.0 * decay * (f % 3 == 0 ? 1.0 : -0.5)));
            values.push_back(int16_t(12000.0 * decay * std::sin(0.05 * f)));
        }
        const std::string file = folder + "/" + name;
        WriteTestWav(file, 44100, 2, values);
        return file;
    }
    // Yields null for an empty slot and for a module of another kind. The class id is compared
    // before the cast, which checks nothing itself.
    Convolution* RunningConvolution(int32_t slot = 0)
    {
        DspObject* object = instrument->insertModules[slot].object;
        return object != nullptr && object->classId == EffectClassId(EffectConvolution)
                   ? static_cast<Convolution*>(object)
                   : nullptr;
    }
    // The committed response as the library hands it out, channel after
    // channel.
    std::vector<std::vector<float>> Response(const Convolution& convolution)
    {
        // GetImpulse is given bare pointers and no capacity, so the buffers must be large enough
        // beforehand. Three times the convolution's own frame count leaves room for a response
        // longer than that.
        const int32_t capacity = 3 * convolution.impulseResponseFrames;
        std::vector<std::vector<float>> channels(size_t(convolution.impulseResponseChannels),
                                                 std::vector<float>(size_t(capacity)));
        std::vector<float*> pointers;
        for (auto& channel : channels)
            pointers.push_back(channel.data());
        int32_t frames = 0;
        uint32_t count = 0;
        ConvolutionCalls().GetImpulse(convolution.instance, pointers.data(), &frames, &count, nullptr);
        // Cuts the spare room off, so that sizes and comparisons cover just the frames reported.
        for (auto& channel : channels)
            channel.resize(size_t(frames));
        return channels;
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    std::string folder;
    bool loaded = false;
};


TEST_F(EffectViewServices, StepsThroughTheAudioFilesOfTheResponsesFolderAndWraps)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteResponse(name, 64);
    // This text file and the folder named like an audio file are decoys: stepping must pass over
    // both.
    WriteBytes(folder + "/notes.txt", "not audio");
    std::filesystem::create_directories(folder + "/sub.wav");
    // The folder scanner's order, which the stepping follows.
    std::vector<Path> order;
    DirectoryScanner scanner;
    ASSERT_EQ(scanner.Open(NativeFolder(folder), false, false, false, false), ResultOk);
    // The same two conditions drop the decoys here, which leaves the three responses. Their order
    // is taken as it comes, since a directory need not list names alphabetically.
    while (scanner.Next() == ResultOk)
        if (!scanner.IsFolder() && Text(scanner.GetCurrentPath().GetExtension()) == "wav")
            order.push_back(scanner.GetCurrentPath());
    ASSERT_EQ(order.size(), 3u);
    EffectSlot& record = Put(0, EffectConvolution);
    // A file that is not in the folder has no neighbours: stepping forward from it lands on the
    // first file, backward on the last.
    const Path gone = NativePath(folder + "/gone.wav");
    // Output 1's insert 3 steps through its own file, whatever it holds.
    EffectSlot& output = engine->rack.outputs[1].effects[3];
    struct Case {
        Path from;
        bool forward;
        Path to;
        bool onOutput = false;
    };
    // With three files, forward from order[2] wraps to order[0], and backward from order[0] wraps
    // to order[2]. The last two cases repeat a plain step and a wrap on the output's insert.
    const std::vector<Case> cases = {
        {order[0], true, order[1]},  {order[2], true, order[0]}, {order[2], false, order[1]},
        {order[0], false, order[2]}, {gone, true, order[0]},     {gone, false, order[2]},
        {order[1], true, order[2], true}, {order[0], false, order[2], true},
    };
    for (const Case& c : cases) {
        EffectSlot& stepped = c.onOutput ? output : record;
        // Each case sets its own starting file, so none depends on where the case before it ended.
        stepped.irc.irFile = c.from;
        // Addresses from AddressLimit upward name output channels, so AddressLimit + 1 is
        // outputs[1].
        engine->StepImpulseResponseFile(c.onOutput ? InstrumentRack::AddressLimit + 1 : Address, c.onOutput ? 3 : 0,
                                        true, c.forward);
        EXPECT_EQ(Stored(stepped.irc.irFile), Stored(c.to))
            << Stored(c.from) << (c.forward ? " forward" : " backward") << (c.onOutput ? " on the output" : "");
    }
    // Alone in its folder, a response stays.
    std::filesystem::create_directories(folder + "/alone");
    const std::string only = WriteResponse("alone/only.wav", 64);
    // With one file, both the next and the previous one wrap round to the file itself.
    for (bool forward : {true, false}) {
        record.irc.irFile = NativePath(only);
        engine->StepImpulseResponseFile(Address, 0, true, forward);
        EXPECT_EQ(Stored(record.irc.irFile), Stored(NativePath(only)));
    }
    // An empty slot has no file to step from.
    engine->StepImpulseResponseFile(Address, 1, true, true);
    // The request must not create a record in passing.
    EXPECT_EQ(instrument->insertEffects[1], nullptr);
}

TEST_F(EffectViewServices, AResponseFileGoesOnlyIntoASlotThatHoldsAnEffect)
{
    const std::string file = WriteResponse("r.wav", 200);
    // The refusals differ in cause: slot 3 has no record, slot 4 has a record of the empty type,
    // and Address + 5 has no instrument.
    EXPECT_EQ(engine->SetImpulseResponseFile(Address, NativePath(file), 3, true, true), -1) << "no record";
    Put(4, EffectEmpty);
    EXPECT_EQ(engine->SetImpulseResponseFile(Address, NativePath(file), 4, true, true), -1) << "no effect";
    // A refused file must not be left behind in the record either.
    EXPECT_TRUE(instrument->insertEffects[4]->irc.irFile.IsEmpty());
    EXPECT_EQ(engine->SetImpulseResponseFile(Address + 5, NativePath(file), 0, true, true), -1) << "no instrument";
    EffectSlot& send = Put(2, EffectConvolution, false);
    // The fourth argument is false here, which selects the send effects, where the record was put.
    EXPECT_EQ(engine->SetImpulseResponseFile(Address, NativePath(file), 2, false, true), 0);
    EXPECT_EQ(Stored(send.irc.irFile), Stored(NativePath(file)));
    // An output channel's slot takes it whatever it holds.
    EXPECT_EQ(engine->SetImpulseResponseFile(InstrumentRack::AddressLimit + 1, NativePath(file), 3, true, false), 0);
    EXPECT_EQ(Stored(engine->rack.outputs[1].effects[3].irc.irFile), Stored(NativePath(file)));
    if (!loaded)
        GTEST_SKIP() << "the convolution library did not bind";
    // No rebuild was called in this test, so the running module shows that setting the file
    // brought the send effects in line itself.
    ASSERT_TRUE(instrument->sendModules[2].IsActive());
    Path loadedPath;
    engine->GetLoadedImpulseResponsePath(loadedPath, Address, 2, false);
    EXPECT_EQ(Stored(loadedPath), Stored(NativePath(file)));
    EXPECT_EQ(engine->GetImpulseResponseMismatch(Address, 2, false), 0);
}

TEST_F(EffectViewServices, AnEnvelopeWrittenAndCommittedReshapesTheResponse)
{
    if (!loaded)
        GTEST_SKIP() << "the convolution library did not bind";
    EffectSlot& record = Put(0, EffectConvolution);
    record.irc.irFile = NativePath(WriteResponse("r.wav", 400));
    // Unscaled, so that the envelope's gain shows.
    record.irc.autoGain = false;
    instrument->RebuildInsertEffects(true);
    Convolution* convolution = RunningConvolution();
    ASSERT_NE(convolution, nullptr);
    // The response is copied out before any envelope is set, as the reference for both the
    // unchanged and the halved comparison.
    const auto before = Response(*convolution);
    ASSERT_FALSE(before.empty());
    // More than 100 frames guarantee that the stride of 37 below looks at frames 0, 37 and 74 at
    // least.
    ASSERT_GT(before[0].size(), 100u);

    float times[8], levels[8];
    // Eight points spread evenly from 0 to 1, all at the same level of -20 * log10(2), about -6.02
    // dB. That is a gain of one half over the whole length, so the result can be compared with 0.5
    // times the original.
    for (int i = 0; i < 8; ++i) {
        times[i] = float(i) / 7.0f;
        levels[i] = float(-20.0 * std::log10(2.0));
    }
    record.irc.envActive = true;
    // This fills in the record but leaves the running response as it is; CommitConvolutionChanges
    // is what reshapes it.
    EXPECT_EQ(engine->SetConvolutionEnvelope(Address, 0, true, times, levels), 0);
    EXPECT_TRUE(record.irc.envActive) << "the envelope's switch stays";
    EXPECT_EQ(record.irc.envLevel[3], levels[3]);
    // An output channel's convolution takes it in its own record.
    EffectSlot& outputRecord = engine->rack.outputs[1].effects[0];
    // Only the type is set and no sync is called, so the active module checked below has to come
    // from the envelope call.
    outputRecord.effectType = EffectConvolution;
    EXPECT_EQ(engine->SetConvolutionEnvelope(InstrumentRack::AddressLimit + 1, 0, true, times, levels), 0);
    EXPECT_EQ(outputRecord.irc.envTime[5], times[5]);
    EXPECT_EQ(outputRecord.irc.envLevel[3], levels[3]);
    EXPECT_TRUE(engine->rack.outputs[1].modules[0].IsActive()) << "the outputs were brought in line";
    EXPECT_EQ(Response(*RunningConvolution())[0], before[0]) << "not committed yet";
    EXPECT_EQ(engine->CommitConvolutionChanges(Address, 0, true), 0);
    // The convolution is looked up again, so the check does not rely on the same object still
    // running after the commit.
    const auto after = Response(*RunningConvolution());
    ASSERT_EQ(after[0].size(), before[0].size());
    for (size_t c = 0; c < before.size(); ++c)
        for (size_t f = 0; f < before[c].size(); f += 37)
            EXPECT_NEAR(after[c][f], 0.5f * before[c][f], 1e-4f) << c << ", " << f;

    // Slots of another kind are left alone.
    EffectSlot& filter = Put(1, EffectFilter);
    instrument->RebuildInsertEffects(true);
    // A value not used before: had the envelope reached the filter's record, its first level would
    // now be 3.
    levels[0] = 3.0f;
    engine->SetConvolutionEnvelope(Address, 1, true, times, levels);
    EXPECT_NE(filter.irc.envLevel[0], 3.0f);
    // Committing to a filter does nothing and still counts as success; the -1 further down comes
    // from the library being gone.
    EXPECT_EQ(engine->CommitConvolutionChanges(Address, 1, true), 0);
    // The path starts out filled, so an empty answer cannot come from a path that was never
    // written.
    Path path = NativePath("/somewhere.wav");
    EXPECT_TRUE(engine->GetLoadedImpulseResponsePath(path, Address, 1, true).IsEmpty());
    EXPECT_EQ(engine->GetImpulseResponseMismatch(Address, 1, true), 0);
    UnloadConvolutionExtension();
    EXPECT_EQ(engine->CommitConvolutionChanges(Address, 0, true), -1) << "without the library";
}

// The peaks per column, against numpy's minima and maxima of the response
// the library hands out: columns share the frames as a real number, each
// folding at least the frame under it.
TEST_F(EffectViewServices, ImpulseResponsePeaksAreTheResponsesExtremesPerColumn)
{
    if (!loaded)
        GTEST_SKIP() << "the convolution library did not bind";
    EffectSlot& record = Put(0, EffectConvolution);
    // Four columns take eight floats, a minimum and a maximum for each. The value 7 lies outside
    // what a response reaches, so it marks places that were not written.
    std::vector<float> untouched(8, 7.0f);
    EXPECT_EQ(engine->GetImpulseResponsePeaks(Address, untouched.data(), 4, nullptr, 0, true), 0);
    EXPECT_EQ(untouched, std::vector<float>(8, 7.0f)) << "no running convolution: nothing written";
    // Now a convolution runs but has no file. Unlike the case before, the peaks are written, as
    // zeros, and the split becomes -1.
    instrument->RebuildInsertEffects(true);
    std::vector<float> none(8, 7.0f);
    float split = 7.0f;
    engine->GetImpulseResponsePeaks(Address, none.data(), 4, &split, 0, true);
    EXPECT_EQ(none, std::vector<float>(8, 0.0f)) << "no response loaded";
    EXPECT_EQ(split, -1.0f);

    record.irc.irFile = NativePath(WriteResponse("r.wav", 1000));
    instrument->RebuildInsertEffects(true);
    Convolution* convolution = RunningConvolution();
    ASSERT_NE(convolution, nullptr);
    const auto response = Response(*convolution);
    ASSERT_EQ(response.size(), 2u);
    // The channels are written one after the other, which is the layout that reshape(2, -1) takes
    // apart again. The floats go out as they lie in memory, and the script reads them as
    // little-endian.
    std::string bytes;
    for (const auto& channel : response)
        bytes.append(reinterpret_cast<const char*>(channel.data()), channel.size() * sizeof(float));
    WriteBytes(folder + "/response.f32", bytes);
    float librarySplit = 0.0f;
    // Null is passed for the parts not wanted, so this asks for the split alone.
    ConvolutionCalls().GetImpulse(convolution->instance, nullptr, nullptr, nullptr, &librarySplit);
    // One count below and one above the 1000 frames written, so columns both fold several frames
    // and share one.
    for (int32_t columns : {300, 2000}) {
        std::vector<float> peaks(size_t(2 * columns), 7.0f);
        split = 0.0f;
        EXPECT_EQ(engine->GetImpulseResponsePeaks(Address, peaks.data(), columns, &split, 0, true), 0);
        EXPECT_EQ(split, librarySplit);
        // For n = 1000 and 300 columns, column 0 covers frames 0 to 2. With 2000 columns, columns
        // 0 and 1 both start at frame 0, and max(a + 1, ...) keeps their ranges from being empty.
        // The two channels are averaged before the extremes are taken.
        std::ostringstream script;
        script << "import numpy as np\n"
               << "r = np.fromfile('" << folder << "/response.f32', dtype='<f4').reshape(2, -1)\n"
               << "mono = (r[0] + r[1]) * np.float32(0.5)\n"
               << "n = mono.size; cols = " << columns << "\n"
               << "for t in range(cols):\n"
               << "    a = t * n // cols; b = max(a + 1, (t + 1) * n // cols)\n"
               << "    print('%.9g %.9g' % (mono[a:b].min(), mono[a:b].max()))\n";
        // Nine significant digits are enough to bring a 32-bit float back unchanged, so printing
        // adds no error to the comparison.
        std::istringstream expected(RunPython(script.str()));
        double worst = 0.0;
        int32_t t = 0;
        for (float low, high; expected >> low >> high; ++t) {
            worst = std::max(worst, double(std::fabs(peaks[size_t(2 * t)] - low)));
            worst = std::max(worst, double(std::fabs(peaks[size_t(2 * t + 1)] - high)));
        }
        // Reading stops at the first pair that does not parse. A script that failed or broke off
        // therefore shows up as too few columns and not as a perfect match.
        EXPECT_EQ(t, columns);
        EXPECT_LT(worst, 1e-7) << columns << " columns";
        for (float v : peaks)
            EXPECT_LT(std::fabs(v), 2.0f) << columns << " columns: no column keeps its start values";
    }
}

TEST_F(EffectViewServices, SpeakerCountsAreComparedOnlyForAPanner)
{
    struct Case {
        const char* what;
        int32_t type, speakers, group;
        bool differs;
    };
    // The instrument's cases reuse one record in slot 5. The filter and the empty record still
    // carry six speakers, so it is the type alone that keeps them from being reported.
    const std::vector<Case> cases = {
        {"a panner on as many speakers as the output's channels", EffectSurroundPanner, 2, -1, false},
        {"a panner on six speakers", EffectSurroundPanner, 6, -1, true},
        {"a group's panner on six speakers", EffectSurroundPanner, 6, 0, true},
        {"a filter", EffectFilter, 6, -1, false},
        {"an empty record", EffectEmpty, 6, -1, false},
    };
    for (const Case& c : cases) {
        // A reference to the pointer itself, so that a record provided for an empty slot ends up
        // in the instrument or the group. A group of -1 means the instrument's own inserts.
        EffectSlot*& slot = c.group < 0 ? instrument->insertEffects[5] : instrument->GetGroup(0)->insertFx[5];
        EffectSlot& record = *ProvideEffectSlot(slot);
        record.effectType = c.type;
        record.surroundPanner.numSpk = c.speakers;
        EXPECT_EQ(engine->SpeakerCountDiffers(Address, c.group, 5), c.differs) << c.what;
    }
    EXPECT_FALSE(engine->SpeakerCountDiffers(Address, -1, 4)) << "no record";
    EXPECT_FALSE(engine->SpeakerCountDiffers(Address + 9, -1, 5)) << "no instrument";
}

TEST_F(EffectViewServices, RunningEffectsAreReadWhereTheyRunAndOnlyAsTheirKind)
{
    EffectSlot& lowpass = Put(0, EffectFilter);
    lowpass.filter.type = 6;
    Put(1, EffectFilter).filter.type = 22;
    EffectSlot& panner = Put(2, EffectSurroundPanner);
    panner.surroundPanner.numSrc = 2;
    panner.surroundPanner.numSpk = 2;
    Put(3, EffectLimiter);
    instrument->RebuildInsertEffects(true);

    // The two curves start with different values, so they cannot compare equal unless both were
    // written.
    std::vector<double> curve(64, -1.0), own(64, -2.0);
    EXPECT_EQ(engine->GetFilterResponse(Address, -1, 0, 64, curve.data()), 0);
    // The expected curve comes straight from the running module, which ties the service to the
    // filter in slot 0 and not to a curve worked out from the record.
    static_cast<const FilterBaseDsp*>(instrument->insertModules[0].object)->GetMagnitudeResponse(own.data(), 64);
    EXPECT_EQ(curve, own);
    EXPECT_EQ(engine->GetFilterResponse(Address, -1, 3, 64, curve.data()), -1) << "a limiter draws no curve";
    EXPECT_EQ(engine->GetFilterResponse(Address, -1, 6, 64, curve.data()), -1) << "an empty slot";
    EXPECT_GT(engine->GetFilterCutoff(Address, -1, 0), 0.0f);
    EXPECT_EQ(engine->GetFilterCutoff(Address, -1, 1), 0.0f) << "an equaliser has no cutoff";

    // The value -5 marks a place that was not written.
    float x = -5.0f, y = -5.0f;
    // Source index 1 is the second of the two sources set up above.
    engine->GetSurroundSourcePosition(Address, -1, 2, 1, x, y);
    const auto place = static_cast<const SurroundPannerDsp*>(instrument->insertModules[2].object)->GetSourcePosition(1);
    EXPECT_EQ(x, place.x);
    EXPECT_EQ(y, place.y);
    // Both requests must leave x and y alone: slot 0 holds a filter, and group 0 has neither a
    // panner nor a sounding voice.
    x = y = -5.0f;
    engine->GetSurroundSourcePosition(Address, -1, 0, 1, x, y);
    engine->GetSurroundSourcePosition(Address, 0, 2, 1, x, y);
    EXPECT_EQ(x, -5.0f) << "neither a filter nor a group without panner has a place";
    EXPECT_EQ(y, -5.0f);

    EXPECT_EQ(engine->GetLimiterReduction(Address, 0, 3), 0.0f) << "a group without a sounding voice";
    auto* limiter = static_cast<LimiterDsp*>(instrument->insertModules[3].object);
    // The reduction is put in by hand, since no audio is processed here. Keeping the limiter
    // active is what makes it count: once it is switched off, the same -4.5 dB reads as 0.
    limiter->gainDb = -4.5f;
    limiter->SetKeepActive(true);
    EXPECT_EQ(engine->GetLimiterReduction(Address, -1, 3), -4.5f);
    limiter->SetKeepActive(false);
    EXPECT_EQ(engine->GetLimiterReduction(Address, -1, 3), 0.0f) << "an inactive limiter";
    EXPECT_EQ(engine->GetLimiterReduction(Address, -1, 0), 0.0f) << "a filter";

    // An output channel's inserts, whatever group is named.
    constexpr int32_t Output = InstrumentRack::AddressLimit + 1;
    EngineOutputChannel& output = engine->rack.outputs[1];
    output.effects[0].effectType = EffectFilter;
    output.effects[0].filter.type = 6;
    output.effects[1].effectType = EffectLimiter;
    // The outputs have their own records and modules; this call builds the modules from the
    // records.
    engine->rack.SyncOutputs(true, false);
    ASSERT_TRUE(output.modules[0].IsActive() && output.modules[1].IsActive());
    EXPECT_EQ(engine->GetFilterResponse(Output, -1, 0, 64, curve.data()), 0);
    static_cast<const FilterBaseDsp*>(output.modules[0].object)->GetMagnitudeResponse(own.data(), 64);
    EXPECT_EQ(curve, own);
    EXPECT_EQ(engine->GetFilterResponse(Output, -1, 1, 64, curve.data()), -1) << "an output's limiter";
    auto* outputLimiter = static_cast<LimiterDsp*>(output.modules[1].object);
    outputLimiter->gainDb = -2.5f;
    outputLimiter->SetKeepActive(true);
    EXPECT_EQ(engine->GetLimiterReduction(Output, -1, 1), -2.5f);
    // Naming group 0 gives the same reading as -1, because an output has no groups to choose from.
    EXPECT_EQ(engine->GetLimiterReduction(Output, 0, 1), -2.5f);
    outputLimiter->SetKeepActive(false);
}

TEST_F(EffectViewServices, AGroupsLimiterAndPannerAreReadFromItsSoundingVoices)
{
    // Group 0 runs a panner in slot 2; group 1 is another group.
    instrument->AddGroup(-1);
    Group& group = *instrument->GetGroup(0);
    EffectSlot& record = *ProvideEffectSlot(group.insertFx[2]);
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    record.surroundPanner.numSpk = 2;
    group.RebuildDspObjects(true);
    ASSERT_TRUE(group.insertObjects[2].IsActive());
    // Taken before any voice plays, as the place the reading has to fall back to at the end.
    const auto groupPlace = static_cast<const SurroundPannerDsp*>(group.insertObjects[2].object)->GetSourcePosition(1);

    // Voices with their own copies of the modules: a limiter in slot 3,
    // and in slot 2 a limiter or a panner, each panner moved off the centre
    // by its own amount so that a read shows whose it was.
    struct Sounding {
        int32_t address, group;
        float reduction;
        bool panner;
    };
    // Voice 1 belongs to another group and voice 3 to another instrument address. Both reduce more
    // than group 0's voices, so ignoring either field would give -9 or -12 where -6 is expected.
    const Sounding voices[] = {
        {Address, 0, -3.0f, false}, {Address, 1, -9.0f, true}, {Address, 0, -6.0f, true}, {Address + 1, 0, -12.0f, true}};
    // These modules live on the stack and the voices merely point to them, so the pointers must be
    // cleared before the function ends.
    LimiterDsp limiters[4];
    SurroundPannerDsp panners[4];
    std::vector<Voice*> started;
    for (int32_t v = 0; v < 4; ++v) {
        Voice* voice = StartTestVoice(*engine, Address);
        ASSERT_NE(voice, nullptr);
        // The voices are all started on the one instrument and then relabelled, so the address and
        // group they carry decide whose they are.
        voice->instrumentAddress = int16_t(voices[v].address);
        voice->groupIndex = int16_t(voices[v].group);
        limiters[v].classId = EffectClassId(EffectLimiter);
        limiters[v].gainDb = voices[v].reduction;
        panners[v].classId = SurroundPannerClassId;
        // Voice 2, for example, gets 0.1 * 3 = 0.3 on the X axis.
        panners[v].currentPosition[SurroundPannerDsp::X] = 0.1f * float(v + 1);
        voice->insertModules[3] = &limiters[v];
        // Voice 0 has a limiter in the slot where a panner is asked for. The search has to pass
        // over it and go on to voice 2.
        voice->insertModules[2] = voices[v].panner ? static_cast<DspModule*>(&panners[v]) : &limiters[v];
        started.push_back(voice);
    }

    // Group 0 has voices at -3 and -6 dB, and the lower value wins.
    EXPECT_EQ(engine->GetLimiterReduction(Address, 0, 3), -6.0f) << "the deepest of the group's voices";
    EXPECT_EQ(engine->GetLimiterReduction(Address, 1, 3), -9.0f);
    float x = -5.0f, y = -5.0f;
    engine->GetSurroundSourcePosition(Address, 0, 2, 1, x, y);
    const auto voicePlace = panners[2].GetSourcePosition(1);
    // If the two places were equal, the checks below could not tell the voice's panner from the
    // group's.
    ASSERT_NE(voicePlace.x, groupPlace.x);
    EXPECT_EQ(x, voicePlace.x) << "the panner of the group's voice";
    EXPECT_EQ(y, voicePlace.y);
    // This leaves voice 0 as the only one of group 0 with a module in slot 2, and that is a
    // limiter, so no voice can answer any more.
    started[2]->insertModules[2] = nullptr;
    engine->GetSurroundSourcePosition(Address, 0, 2, 1, x, y);
    EXPECT_EQ(x, groupPlace.x) << "without one, the group's own panner";
    EXPECT_EQ(y, groupPlace.y);

    // The voices let go of the modules before the engine goes.
    for (Voice* voice : started)
        for (DspModule*& module : voice->insertModules)
            module = nullptr;
}

TEST_F(EffectViewServices, TheLatencyGrowsByAConvolutionInsertsLatency)
{
    if (!loaded)
        GTEST_SKIP() << "the convolution library did not bind";
    // Measured without the convolution, so that the difference leaves out whatever latency the
    // engine already has.
    const float before = engine->GetLatencyMs();
    EffectSlot& record = Put(0, EffectConvolution);
    record.irc.convolutionBlockSize = 512;
    record.irc.irFile = NativePath(WriteResponse("r.wav", 300));
    instrument->RebuildInsertEffects(true);
    Convolution* convolution = RunningConvolution();
    ASSERT_NE(convolution, nullptr);
    // A latency of zero would let the comparison below pass even if the engine ignored the insert.
    ASSERT_GT(convolution->GetLatency(), 0);
    // The convolution counts in samples and the engine in milliseconds. At 44100 Hz, 512 samples
    // would be about 11.61 ms.
    EXPECT_NEAR(engine->GetLatencyMs() - before, convolution->GetLatency() * 1000.0 / 44100.0, 1e-3);
}

TEST_F(EffectViewServices, TheStatusLineAndTheBeatMarkAreTakenOnce)
{
    // With nothing posted, the call returns 0 and leaves the caller's text as it was.
    String text("kept");
    EXPECT_EQ(engine->TakeStatusText(text), 0);
    EXPECT_EQ(Text(text), "kept");
    engine->PostStatusText("loading");
    EXPECT_EQ(engine->TakeStatusText(text), 1);
    EXPECT_EQ(Text(text), "loading");
    EXPECT_EQ(engine->TakeStatusText(text), 0);
    // An empty text is a message too: the return value of 1, not the text, tells that something
    // was waiting.
    engine->PostStatusText("");
    EXPECT_EQ(engine->TakeStatusText(text), 1);
    EXPECT_EQ(Text(text), "");

    // Each poll returns the negated counter and brings it one step closer to zero, so 3 gives -3,
    // -2 and -1. Once at zero it stays there.
    engine->referenceSignals.beatDisplay = 3;
    std::vector<int32_t> polls;
    for (int i = 0; i < 5; ++i)
        polls.push_back(engine->TakeOverloadMark());
    EXPECT_EQ(polls, (std::vector<int32_t>{-3, -2, -1, 0, 0}));
}

} // namespace effect_view_services
