/*
 * Exercises how the convolution effect binds its external library at run time, and what it hands
 * over once bound, using fake libraries that record their calls. The binding, the message list and
 * the counts inside a loaded fake are state of the whole process, so the tests unload explicitly
 * and compare counts with a reading taken beforehand. The first group of tests covers loading,
 * refusing, rebinding and running unbound. The fixture tests write impulse files, apply settings
 * to an effect and read back from the fake which rates, channels and parameters arrived.
 */
#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "effects/base/ModuleClassId.h"
#include "gp/src/Common/MessageBox.h"
#include "platform/os/DynamicLibrary.h"
#include "tests/effects/ImpulseFiles.h"
#include "tests/effects/ModuleRig.h"
#include "tests/support/ExternalTools.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The presenter is a plain function pointer and cannot carry a list of its own, so the recorded
// texts live in one function-local static that callback and tests share by reference.
std::vector<std::string>& ConvolutionMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Stands in for the message box: it copies the text and answers OK at once, so a refused library
// does not wait for a user.
int RecordConvolutionMessage(const char*, const char* text, const int*, int, int, int)
{
    ConvolutionMessages().push_back(text);
    return OV::GP::AnswerOk;
}

// Installs the recorder for one scope, starting with an empty list. Scopes must not nest: an inner
// one would clear the outer one's texts and, on leaving, remove the presenter for both.
struct ConvolutionMessageCapture {
    ConvolutionMessageCapture()
    {
        ConvolutionMessages().clear();
        OV::GP::SetMessagePresenter(&RecordConvolutionMessage);
    }
    ~ConvolutionMessageCapture() { OV::GP::SetMessagePresenter(nullptr); }
};

// Has to name the very file the loader opens for that folder, since the lookups below find a
// loaded library by this path.
std::string FakeLibraryPath(const char* name) { return ConvolutionFakeFolder(name) + "/OV_IRC_1_1.so"; }

// All zeros when the library is not in the process. By the checks below, created holds module
// rate, channel count and block size; given holds response frames, channels, response rate and
// processing rate.
struct FakeRecord {
    int32_t attaches = 0;
    int32_t detaches = 0;
    int32_t created[3] = {};
    int32_t given[4] = {};
    float firstSamples[16] = {};
};

// What the fake library of that case was handed so far.
FakeRecord ReadFakeRecord(const char* name)
{
    FakeRecord record;
    // RTLD_NOLOAD yields a handle only if the library is already resident, so taking a reading
    // never loads it and cannot disturb what is being tested.
    void* handle = dlopen(FakeLibraryPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return record;
    using Recorded = int32_t (*)(int32_t*, int32_t*, float*, int32_t*);
    // The attach count is the return value; everything else comes back through the pointers. The
    // cast is unchecked, so this signature has to match the fake's.
    auto recorded = reinterpret_cast<Recorded>(dlsym(handle, "FakeRecorded"));
    if (recorded != nullptr)
        record.attaches = recorded(record.created, record.given, record.firstSamples, &record.detaches);
    // Even with RTLD_NOLOAD a successful dlopen adds a reference; without this call each reading
    // would keep the library in the process after its unload.
    dlclose(handle);
    return record;
}

const char* const ConvolutionMismatchText = "the IRC extension currently installed does not match\nyour program "
                                            "version! Please get a IRC extension\nv1.1 or upgrade your product!";

TEST(ConvolutionBinding, VersionsAndCallsDecideTheBinding)
{
    struct Case {
        const char* folder;
        int32_t bound;
        bool message;
        const char* versionText;
    } cases[] = {
        {"dotted", 1, false, "1.1.0.0"},
        {"commas", 1, false, "1.1.0.0"},
        {"three", 1, false, "1.1.7.0"},
        // Five numbers keep the last four; numbers count modulo 256.
        {"five", 1, false, "1.1.0.0"},
        {"wrapped", 1, false, "1.1.0.0"},
        {"short", 0, true, "0.0.1.1"},
        {"major", 0, true, "2.1.0.0"},
        // A missing call undoes the binding without a message.
        {"partial", 0, false, "1.1.0.0"},
        // No file: nothing is read, the last text read stays.
        {"nowhere", 0, false, "1.1.0.0"},
    };
    // A library can outlive its binding in the process (a refused version
    // stays loaded), and its counts with it: each case counts its own calls.
    const int32_t partialDetaches = ReadFakeRecord("partial").detaches;
    for (const Case& c : cases) {
        // Made anew for each case, so the message count checked below belongs to this load alone.
        ConvolutionMessageCapture capture;
        // Read before the load, as the fake may still be resident with older counts; it is 0 if
        // the library is not loaded.
        const int32_t attaches = ReadFakeRecord(c.folder).attaches;
        EXPECT_EQ(c.bound, LoadConvolutionExtensionFrom(ConvolutionFakeFolder(c.folder))) << c.folder;
        EXPECT_EQ(c.bound == 1, IsConvolutionExtensionLoaded()) << c.folder;
        EXPECT_STREQ(c.versionText, GetConvolutionVersionText()) << c.folder;
        // An assertion rather than an expectation, because the next check indexes the first
        // message.
        ASSERT_EQ(c.message ? 1u : 0u, ConvolutionMessages().size()) << c.folder;
        if (c.message) {
            EXPECT_EQ(ConvolutionMismatchText, ConvolutionMessages()[0]);
        }
        if (c.bound == 1) {
            EXPECT_EQ(attaches + 1, ReadFakeRecord(c.folder).attaches) << c.folder;
        }
        // Runs for the refused cases too, where nothing is bound; either way the call table must
        // end up empty.
        UnloadConvolutionExtension();
        EXPECT_FALSE(IsConvolutionExtensionLoaded());
        EXPECT_EQ(nullptr, ConvolutionCalls().ProcessIRC);
    }
    // The library without a call was never attached, so it is not detached.
    EXPECT_EQ(partialDetaches, ReadFakeRecord("partial").detaches);
}

TEST(ConvolutionBinding, ASecondLoadKeepsTheBindingAndARefusingDetachKeepsTheLibrary)
{
    UnloadConvolutionExtension();
    // The refusing library stays in the process once loaded, its counts with
    // it: the test counts the calls it makes itself.
    const FakeRecord before = ReadFakeRecord("clingy");
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(ConvolutionFakeFolder("clingy")));
    EXPECT_EQ(before.attaches + 1, ReadFakeRecord("clingy").attaches);
    // A return of 0 means only that this call bound nothing: the earlier binding stands, and the
    // unchanged attach count shows it was not attached a second time.
    EXPECT_EQ(0, LoadConvolutionExtensionFrom(ConvolutionFakeFolder("dotted")));
    EXPECT_TRUE(IsConvolutionExtensionLoaded());
    EXPECT_EQ(before.attaches + 1, ReadFakeRecord("clingy").attaches);
    UnloadConvolutionExtension();
    EXPECT_FALSE(IsConvolutionExtensionLoaded());
    // The refused detach still ends the binding; only the library file remains in the process.
    EXPECT_TRUE(os::IsLibraryLoaded(FakeLibraryPath("clingy")));
    EXPECT_EQ(before.detaches + 1, ReadFakeRecord("clingy").detaches);
    // Unloading again while unbound calls nothing.
    UnloadConvolutionExtension();
    EXPECT_EQ(before.detaches + 1, ReadFakeRecord("clingy").detaches);
}

TEST(ConvolutionBinding, WithoutTheLibraryTheEffectIsSilentWithoutLatency)
{
    UnloadConvolutionExtension();
    Convolution effect;
    ModuleRig rig(2);
    rig.SetUp(effect, 0x41300, 48000.0f);
    ConvolutionSettings settings;
    settings.SetDefaults();
    EXPECT_EQ(0, effect.ApplySettings(settings));
    EXPECT_EQ(-1, effect.instance);
    EXPECT_EQ(-1, effect.convolutionBlockSize);
    EXPECT_EQ(0, effect.GetLatency());
    Signal in = MakeSignal(2, 256, 0.5f);
    // Filled with 1 beforehand, so the zeros checked below must have been written by the effect
    // and are not left over from an untouched buffer.
    Signal out = MakeSignal(2, 256, 1.0f);
    rig.Run(effect, in, out, 0, 256);
    for (const std::vector<float>& channel : out)
        for (float v : channel)
            ASSERT_EQ(0.0f, v);
}

using ConvolutionResponses = ImpulseFileTest;

// The cases show two rules. A mismatch is flagged when the file is neither mono nor has the
// module's channel count, and source channels then repeat in turn, as 0, 1, 0, 1 for two into
// four. A factor of 2 halves the processing rate from 48000 to 24000, while the response follows
// to 24000 only if its length is not preserved.
TEST_F(ConvolutionResponses, TheEffectHandsChannelsAndRatesAsItsSettingsSay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t moduleChannels;
        float moduleRate;
        int32_t fileChannels;
        int32_t fileRate;
        float factor;
        bool preserveLength;
        int32_t channelsGiven;
        bool mismatch;
        int32_t responseRate;
        int32_t processingRate;
        // The response channel each given channel was taken from.
        std::vector<int32_t> sources;
    } cases[] = {
        {2, 48000.0f, 1, 48000, -1.0f, true, 1, false, 48000, 48000, {0}},
        {2, 48000.0f, 4, 48000, -1.0f, true, 2, true, 48000, 48000, {0, 1}},
        {4, 48000.0f, 2, 48000, -1.0f, true, 4, true, 48000, 48000, {0, 1, 0, 1}},
        {2, 48000.0f, 2, 48000, -1.0f, true, 2, false, 48000, 48000, {0, 1}},
        // The factor walk: 96 kHz against a 44.1 kHz response runs at half.
        {2, 96000.0f, 1, 44100, -1.0f, true, 1, false, 44100, 48000, {0}},
        {2, 44100.0f, 1, 44100, -1.0f, true, 1, false, 44100, 44100, {0}},
        {2, 48000.0f, 1, 48000, 2.0f, false, 1, false, 24000, 24000, {0}},
        {2, 48000.0f, 1, 48000, 2.0f, true, 1, false, 48000, 24000, {0}},
        // A factor of 0 or one that is no number counts as 1.
        {2, 48000.0f, 1, 48000, 0.0f, false, 1, false, 48000, 48000, {0}},
        {2, 48000.0f, 1, 48000, nan, false, 1, false, 48000, 48000, {0}},
    };
    UnloadConvolutionExtension();
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(ConvolutionFakeFolder("dotted")));
    int32_t index = 0;
    for (const Case& c : cases) {
        // Each response channel is constant at (k + 1) / 8, so a first sample names its source:
        // 0.125 is channel 0 and 0.25 is channel 1.
        std::vector<std::vector<float>> response;
        for (int32_t k = 0; k < c.fileChannels; ++k)
            response.push_back(std::vector<float>(32, float(k + 1) / 8.0f));
        // The index advances here, so failure messages count from 1: the case using ir0.wav
        // reports itself as 1.
        const std::string file = File("ir" + std::to_string(index++) + ".wav");
        WriteImpulseWav(file, c.fileRate, response);
        Convolution effect;
        ModuleRig rig(c.moduleChannels);
        rig.SetUp(effect, 0x41300, c.moduleRate);
        ConvolutionSettings settings;
        settings.SetDefaults();
        settings.irFile = NativePath(file);
        settings.sampleRateDecFactor = c.factor;
        settings.preserveLengthIR = c.preserveLength;
        effect.ApplySettings(settings);
        FakeRecord record = ReadFakeRecord("dotted");
        EXPECT_EQ(int32_t(c.moduleRate), record.created[0]) << index;
        EXPECT_EQ(c.moduleChannels, record.created[1]) << index;
        EXPECT_EQ(256, record.created[2]) << index;
        EXPECT_EQ(32, record.given[0]) << index;
        EXPECT_EQ(c.channelsGiven, record.given[1]) << index;
        EXPECT_EQ(c.responseRate, record.given[2]) << index;
        EXPECT_EQ(c.processingRate, record.given[3]) << index;
        EXPECT_EQ(c.mismatch, effect.channelMismatch) << index;
        for (std::size_t k = 0; k < c.sources.size(); ++k)
            EXPECT_EQ(float(c.sources[k] + 1) / 8.0f, record.firstSamples[k]) << index << " channel " << k;
        EXPECT_EQ(256, effect.GetLatency());
        // Only the reported latency drops to 0 here; the block size passed at creation was 256.
        settings.bypassLatencyCompensation = true;
        effect.ApplySettings(settings);
        EXPECT_EQ(0, effect.GetLatency());
    }
    // A file that cannot be read keeps the instance it had.
    Convolution effect;
    ModuleRig rig(2);
    rig.SetUp(effect, 0x41300, 48000.0f);
    ConvolutionSettings settings;
    settings.SetDefaults();
    settings.irFile = NativePath(File("ir0.wav"));
    effect.ApplySettings(settings);
    // Instance numbers serve as the sign of a reload: an unchanged number means the effect kept
    // what it had.
    const int32_t instance = effect.instance;
    EXPECT_FALSE(effect.LoadImpulseResponse(NativePath(File("missing.wav"))));
    EXPECT_EQ(instance, effect.instance);
    // A new channel count at set-up reloads; the same count does nothing.
    effect.SetUpChannelCount(2);
    EXPECT_EQ(instance, effect.instance);
    effect.SetUpChannelCount(3);
    EXPECT_NE(instance, effect.instance);
    EXPECT_EQ(3, ReadFakeRecord("dotted").created[1]);
    UnloadConvolutionExtension();
}

// The settings reach the library in its argument order, each low pass
// before its high pass; a reload commits them at once, changed parameters
// alone wait for the commit.
TEST_F(ConvolutionResponses, SettingsReachTheLibraryInItsArgumentOrder)
{
    UnloadConvolutionExtension();
    ASSERT_EQ(1, LoadConvolutionExtensionFrom(ConvolutionFakeFolder("dotted")));
    // This extra reference keeps the fake mapped, and the function pointer taken from it valid,
    // until the dlclose at the end.
    void* handle = dlopen(FakeLibraryPath("dotted").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    using Recorded = int32_t (*)(float*, float*);
    auto recorded = reinterpret_cast<Recorded>(dlsym(handle, "FakeRecordedParameters"));
    ASSERT_NE(nullptr, recorded);
    WriteImpulseWav(File("order.wav"), 48000, {std::vector<float>(32, 0.25f)});
    Convolution effect;
    ModuleRig rig(2);
    rig.SetUp(effect, 0x41300, 48000.0f);
    ConvolutionSettings settings;
    settings.SetDefaults();
    settings.irFile = NativePath(File("order.wav"));
    // The numeric settings all get different values, so two swapped arguments would show up in the
    // comparison below.
    settings.preDelay = 1.0f;
    settings.lengthRatio_ER = 2.0f;
    settings.freqHighPass_ER = 3.0f;
    settings.freqLowPass_ER = 4.0f;
    settings.lengthRatio_LR = 5.0f;
    settings.freqHighPass_LR = 6.0f;
    settings.freqLowPass_LR = 7.0f;
    settings.reverse = true;
    settings.autoGain = false;
    settings.er_lr_XPoint = 8.0f;
    settings.envActive = true;
    settings.envTime[0] = 9.0f;
    settings.envLevel[7] = 10.0f;
    float parameters[10], envelope[3];
    // The fake's commit count may include earlier tests in this process, so only differences from
    // this reading mean anything.
    const int32_t before = recorded(parameters, envelope);
    effect.ApplySettings(settings);
    int32_t commits = recorded(parameters, envelope);
    // In order: pre-delay 1, early length 2, low pass 4 before high pass 3, late length 5, low
    // pass 7 before high pass 6, reverse 1, auto gain 0, crossover 8.
    EXPECT_EQ(std::vector<float>({1, 2, 4, 3, 5, 7, 6, 1, 0, 8}), std::vector<float>(parameters, parameters + 10));
    EXPECT_EQ(std::vector<float>({1, 9, 10}), std::vector<float>(envelope, envelope + 3));
    EXPECT_GT(commits, before) << "a reload commits";

    // The impulse file stays the same, so this change alone gives no cause to reload and the new
    // value is passed on uncommitted.
    settings.preDelay = 11.0f;
    effect.ApplySettings(settings);
    // The call also refills the parameter array, which the next check relies on to see the new
    // pre-delay.
    EXPECT_EQ(commits, recorded(parameters, envelope)) << "parameters alone wait";
    EXPECT_EQ(11.0f, parameters[0]);
    effect.CommitParameters();
    EXPECT_EQ(commits + 1, recorded(parameters, envelope));
    dlclose(handle);
    UnloadConvolutionExtension();
}

} // namespace
