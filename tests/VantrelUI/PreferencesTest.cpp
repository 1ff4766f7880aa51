/*
 * Checks the preferences in three states: a freshly made object, one loaded from a store with
 * out-of-range values, and the shared object that the content folder lookup reads. The loading
 * tests set up temporary settings, open a store, write raw values and only then call Load, so
 * their expectations show what Load makes of each stored value. The last test works on the shared
 * object and therefore clears the folder at its end.
 */
#include "VantrelUI/Preferences.h"
#include "gp/src/Common/RegistryStore.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Preferences, DefaultsBeforeAnythingIsLoaded)
{
    Preferences preferences;
    EXPECT_EQ(preferences.masterTempo, 120000);
    EXPECT_EQ(preferences.midiOutMode, 3);
    EXPECT_EQ(preferences.defaultVolume, 600);
    // The match is to exactly half: 10^(-6/20) is about 0.5012 and would fail here.
    EXPECT_FLOAT_EQ(preferences.GetDefaultVolumeGain(), 0.5f) << "6 dB down";
    EXPECT_EQ(preferences.soloMode, 0);
    EXPECT_TRUE(preferences.dfdEasyMode);
    EXPECT_EQ(preferences.dfdEasyModeMem, 62914560);
    EXPECT_EQ(preferences.dfdChannelSlotSize, 122880);
    EXPECT_EQ(preferences.dfdNumChannelSlots, 1024);
    EXPECT_FALSE(preferences.loadPatchesPurged);
    EXPECT_FALSE(preferences.overrideInstDFD);
    // 61440 is 10 steps of 6144 bytes, so the rounding down that Load applies leaves the default
    // unchanged.
    EXPECT_EQ(preferences.overrideInstPreloadSize, 61440);
    EXPECT_EQ(preferences.contentDir.Text(), nullptr);
    EXPECT_EQ(preferences.overloadVoiceKillMode, 1);
    EXPECT_EQ(preferences.interpQualityOffline, 3);
    EXPECT_EQ(preferences.refTone, 69);
    EXPECT_FLOAT_EQ(preferences.GetMasterTuneFactor(), 1.0f);
    EXPECT_FLOAT_EQ(Preferences::LevelGain(preferences.masterVolume), 1.0f);
    // The gain is a field of its own beside the level, so its initial value has to agree with the
    // default masterVolume.
    EXPECT_EQ(preferences.masterGain, 1.0f);
    EXPECT_FLOAT_EQ(Preferences::LevelGain(preferences.refToneVolume), 0.25f);
    EXPECT_FLOAT_EQ(Preferences::LevelGain(preferences.metronomeVolume), 0.25f);
}

TEST(Preferences, LoadTakesStoredValuesHeldToTheirRanges)
{
    // Declared before the store, so it is destroyed after it.
    testing_support::TemporarySettings settings;
    OV::GP::RegistryStore store;
    store.Open("Vantrel2");
    struct {
        const char* name;
        int32_t stored;
    } values[] = {{"masterTempo", 5}, {"midiOutMode", 9}, {"soloMode", 1}, {"defaultVolume", 0},
                  {"multiProcessorSupport", -1}, {"dfdEasyMode", 0}, {"dfdEasyModeMem", 1 << 30},
                  {"dfdChannelSlotSize", 100}, {"loadPatchesPurged", 1}, {"overrideInstDFD", 1},
                  {"overrideInstPreloadSize", 20000}, {"masterTune", 99999}, {"refTone", 5},
                  {"overloadVoiceKillMode", 7}, {"masterVolume", -1}};
    // False writes to the user key. A failed write ends the test here, before Load could be blamed
    // for it.
    for (const auto& value : values)
        ASSERT_EQ(store.WriteInt(value.name, value.stored, false), 1);

    Preferences preferences;
    preferences.Load(store);
    EXPECT_EQ(preferences.masterTempo, 20000);
    // Not a plain clamp: a range that holds the default 3 would turn 9 into 3 or more.
    EXPECT_EQ(preferences.midiOutMode, 1);
    EXPECT_EQ(preferences.soloMode, 1);
    EXPECT_FLOAT_EQ(preferences.GetDefaultVolumeGain(), 1.0f);
    EXPECT_TRUE(preferences.multiProcessorSupport) << "any non-zero value switches it on";
    EXPECT_FALSE(preferences.dfdEasyMode);
    EXPECT_EQ(preferences.dfdEasyModeMem, 377487360);
    EXPECT_EQ(preferences.dfdChannelSlotSize, 24576);
    EXPECT_EQ(preferences.dfdNumChannelSlots, 1024) << "not stored: the default stays";
    EXPECT_TRUE(preferences.loadPatchesPurged);
    EXPECT_TRUE(preferences.overrideInstDFD);
    // 20000 / 6144 is 3.26, rounded down to 3 steps: 3 * 6144 = 18432.
    EXPECT_EQ(preferences.overrideInstPreloadSize, 18432) << "a whole number of 6144-byte steps";
    // 99999 is held to 2000; with 12000 units to the octave that is a factor of 2^(1/6), about
    // 1.122.
    EXPECT_FLOAT_EQ(preferences.GetMasterTuneFactor(), std::exp2(2000.0f / 12000.0f)) << "+200 cents at most";
    EXPECT_EQ(preferences.refTone, 24);
    EXPECT_EQ(preferences.overloadVoiceKillMode, 3);
    EXPECT_EQ(preferences.masterVolume, 0);
    EXPECT_FLOAT_EQ(preferences.masterGain, 1.0f / 64.0f) << "the gain follows the loaded level";
}

TEST(Preferences, ContentFolderComesFromTheMachineKey)
{
    testing_support::TemporarySettings settings;
    OV::GP::RegistryStore store;
    store.Open("Vantrel2");
    ASSERT_EQ(store.WriteString("ContentDir", "/lib/Content/", false), 1);
    // GetContentFolder is handed no preferences, so a local object would not affect its result.
    Preferences& preferences = GetPreferences();
    preferences.Load(store);
    EXPECT_EQ(preferences.contentDir.Text(), nullptr) << "the user key does not count";
    EXPECT_TRUE(GetContentFolder(0).IsEmpty());

    ASSERT_EQ(store.WriteString("ContentDir", "/lib/Content", true), 1);
    preferences.Load(store);
    Path folder = GetContentFolder(0);
    EXPECT_FALSE(folder.IsFile()) << "a file path names the folder";
    EXPECT_EQ(folder.ToNativeText(), "/lib/Content/");
    EXPECT_TRUE(GetContentFolder(3).IsEmpty()) << "no other library is installed";
    // The shared object outlives this test; without the reset, later tests in the process would
    // see this folder.
    preferences.contentDir = String();
}

} // namespace
