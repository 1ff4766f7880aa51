// The interpolation quality a voice starts with: the group's, or while the
// engine renders offline the preference unless it keeps the group's; high
// and perfect voices carry their table pairs, and a high-quality voice plays
// the same tone as a four-point one.
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/SoundingEngine.h"
#include "voice/SincTable.h"

#include <cmath>

namespace {

struct QualityCase {
    int32_t groupQuality;
    bool offline;
    int32_t offlinePreference;
    const SincTable* down;
    const SincTable* up;
};

// The tables of the voice that plays key 72 of a looped sine.
std::pair<const SincTable*, const SincTable*> TablesOfVoice(const QualityCase& c, StereoOut* out = nullptr)
{
    SoundingEngine s;
    Sample* sine = s.LoadSample(1, 44100, [](int32_t f, int32_t) {
        return 0.5f * float(std::sin(2.0 * 3.14159265358979323846 * 441.0 * f / 44100.0));
    });
    Zone* zone = s.AddZone(sine, 0, 127, 60);
    SoundingEngine::SetLoop(*zone, 0, 0, 44100);
    s.group->interpQuality = c.groupQuality;
    s.engine->offlineRequest = c.offline;
    s.engine->offline = c.offline;
    GetPreferences().interpQualityOffline = c.offlinePreference;
    StereoOut rendered = s.Play({NoteOn(0, 72)}, 4096);
    GetPreferences().interpQualityOffline = QualityAsRealtime;
    if (out != nullptr)
        *out = rendered;
    const Voice* voice = s.engine->voicePool.GetHead();
    EXPECT_NE(voice, nullptr);
    if (voice == nullptr)
        return {nullptr, nullptr};
    return {voice->interpolationTables[0], voice->interpolationTables[1]};
}

TEST(VoiceQuality, TheGroupOrTheOfflinePreferenceChoosesTheTablePair)
{
    BuildSincTables();
    const QualityCase cases[] = {
        {QualityStandard, false, 2, nullptr, nullptr},
        {QualityHigh, false, 0, &HighDownTable, &HighUpTable},
        {QualityPerfect, false, 0, &PerfectDownTable, &PerfectUpTable},
        {7, false, 3, nullptr, nullptr},
        {QualityStandard, true, QualityPerfect, &PerfectDownTable, &PerfectUpTable},
        {QualityPerfect, true, QualityStandard, nullptr, nullptr},
        {QualityHigh, true, QualityAsRealtime, &HighDownTable, &HighUpTable},
        {QualityPerfect, true, 9, &PerfectDownTable, &PerfectUpTable},
        {QualityHigh, true, -4, nullptr, nullptr},
    };
    for (const QualityCase& c : cases) {
        auto tables = TablesOfVoice(c);
        EXPECT_EQ(tables.first, c.down) << c.groupQuality << " " << c.offline << " " << c.offlinePreference;
        EXPECT_EQ(tables.second, c.up) << c.groupQuality << " " << c.offline << " " << c.offlinePreference;
    }
}

TEST(VoiceQuality, AHighQualityVoicePlaysTheToneOfAFourPointOne)
{
    BuildSincTables();
    StereoOut standard, perfect;
    TablesOfVoice({QualityStandard, false, 3, nullptr, nullptr}, &standard);
    TablesOfVoice({QualityPerfect, false, 3, nullptr, nullptr}, &perfect);
    // Past the sinc wing's start-up, the two interpolations of an
    // oversampled sine agree closely.
    double peak = 0.0, difference = 0.0;
    for (size_t i = 1024; i < standard.left.size(); ++i) {
        peak = std::max(peak, double(std::fabs(perfect.left[i])));
        difference = std::max(difference, double(std::fabs(perfect.left[i] - standard.left[i])));
    }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(difference, 1e-3 * peak);
}

} // namespace
