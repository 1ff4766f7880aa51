/*
 * Checks that a writer reuses a rendered group body exactly when that is correct. A table of cases
 * supplies pairs of zones that differ in one value; they go through AddSample on one writer, and
 * the bodies are compared with those of a second writer that is kept from reusing anything. Log
 * lines and the changes AddSample makes to a zone are compared as well, since reuse must reproduce
 * them too. A separate test covers the one message that must not be repeated.
 */
#include "tests/converter/WriterTestSupport.h"

#include "converter/files/SessionLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Drops the first line, the opening tag, because it carries the group's index and name; without
// it, groups at different positions can be compared. The text must contain a line break.
std::string BodyOf(const TextBuffer& group)
{
    std::string text(group.View());
    return text.substr(text.find("\r\n") + 2);
}

// One row of the reuse test. The change has to alter the rendered body in both dialects, because
// the test fails a case whose change leaves the body as it was.
struct ReuseCase {
    const char* name;
    // Applied to every zone of the case, then the change to all but the first.
    std::function<void(CVantrelStruct&)> setup;
    std::function<void(CVantrelStruct&)> change;
};

// A varied zone without start criteria, with a filter and its envelope.
void BaseZone(CVantrelStruct& zone)
{
    // The same argument for every zone keeps them equal until a case applies its change.
    FillVariedZone(zone, 38);
}

// Builds a complete modulation slot that differs between callers in its amount. The vibrato setup
// starts from it as well and replaces source and destination.
CMod VelocityToCutoff(int amount)
{
    CMod slot;
    slot.source = ModSourceVelocity;
    slot.destination = ModDestinationCutoff;
    slot.amountMin = -64;
    slot.amountRange = 129;
    slot.amount = amount;
    return slot;
}

// Builds the table on the first call and returns the same one afterwards. The setups bring a zone
// into a state where the changed value shows in its group: a tempo, for instance, is tested on a
// slice, and a glide time with glide switched on.
const std::vector<ReuseCase>& ReuseCases()
{
    // Does nothing, but is still a callable function: the test calls every setup without checking,
    // and calling an empty std::function would throw.
    auto none = [](CVantrelStruct&) {};
    // Fixes the beat unit at 4 so that the case changing it to 8 is a real change.
    auto slice = [](CVantrelStruct& z) {
        z.isSlice = 1;
        z.beatUnit = 4;
    };
    // Turns the envelope on with its shape off, so that the plain attack, sustain and release
    // values count. The attack is set to 0.125 to be sure it differs from the 0.375 of its case.
    auto filterEnvelope = [](CVantrelStruct& z) {
        z.filterEnvOn = 1;
        z.filterEnvUseShape = 0;
        z.filterAttack = 0.125f;
    };
    // With the shape on, the filter envelope comes from the levels and times in envelopes, which
    // is where the level case makes its change.
    auto shapedFilter = [](CVantrelStruct& z) {
        z.filterEnvOn = 1;
        z.filterEnvUseShape = 1;
        z.filterAttack = 0.125f;
    };
    auto shapedAmp = [](CVantrelStruct& z) { z.ampEnvUseShape = 1; };
    // Leaves one slot in use with an amount of 40. The cases then add a second slot, or change
    // this one's amount, destination or table.
    auto oneSlot = [](CVantrelStruct& z) {
        z.modulationCount = 1;
        z.modulations[0] = VelocityToCutoff(40);
    };
    // The first LFO on the pitch, so that its settings are written.
    auto vibrato = [](CVantrelStruct& z) {
        CMod slot = VelocityToCutoff(20);
        slot.source = 7;
        slot.destination = ModDestinationPitch;
        z.modulationCount = 1;
        z.modulations[0] = slot;
    };
    // Toggles and offsets differ from the base zone by themselves; a fixed value such as a cutoff
    // of 900 must be one the base zone does not already have. The table outlives this call, so the
    // negative zero case captures vibrato by copy, as a reference would dangle. That case matters
    // because 0.0f == -0.0f is true: a plain comparison of values would take the two zones for the
    // same model.
    static const std::vector<ReuseCase> cases = {
        {"fadeLowVelo", none, [](CVantrelStruct& z) { z.fadeLowVelo += 3; }},
        {"fadeHighVelo", none, [](CVantrelStruct& z) { z.fadeHighVelo += 3; }},
        {"fadeLowKey", none, [](CVantrelStruct& z) { z.fadeLowKey += 3; }},
        {"fadeHighKey", none, [](CVantrelStruct& z) { z.fadeHighKey += 3; }},
        {"lowVelocity", none, [](CVantrelStruct& z) { z.sample.lowVelocity += 1; }},
        {"highVelocity", none, [](CVantrelStruct& z) { z.sample.highVelocity -= 1; }},
        {"group tune", none, [](CVantrelStruct& z) { z.sample.coarseTune = 30; }},
        {"voice group", none, [](CVantrelStruct& z) { z.voiceGroup = 90; }},
        {"keyTracking", none, [](CVantrelStruct& z) { z.keyTracking = !z.keyTracking; }},
        {"keyTrackingAmount", none, [](CVantrelStruct& z) { z.keyTrackingAmount = 50; }},
        {"reverse", none, [](CVantrelStruct& z) { z.reverse = !z.reverse; }},
        {"releaseTrigger", none, [](CVantrelStruct& z) { z.releaseTrigger = !z.releaseTrigger; }},
        {"oneShot", none, [](CVantrelStruct& z) { z.oneShot = !z.oneShot; }},
        {"ampEnvOn", none, [](CVantrelStruct& z) { z.ampEnvOn = !z.ampEnvOn; }},
        {"ampAttack", none, [](CVantrelStruct& z) { z.ampAttack = 0.25f; }},
        {"ampHold", none, [](CVantrelStruct& z) { z.ampHold = 0.25f; }},
        {"ampDecay", none, [](CVantrelStruct& z) { z.ampDecay = 0.75f; }},
        {"ampSustain", none, [](CVantrelStruct& z) { z.ampSustain = 40; }},
        {"ampRelease", none, [](CVantrelStruct& z) { z.ampRelease = 1.25f; }},
        {"ampEnvRetrigger", none, [](CVantrelStruct& z) { z.ampEnvRetrigger = !z.ampEnvRetrigger; }},
        {"velocityToVolume", none, [](CVantrelStruct& z) { z.velocityToVolume = 90; }},
        {"velocityToVolumeUseCurve", none, [](CVantrelStruct& z) { z.velocityToVolumeUseCurve = !z.velocityToVolumeUseCurve; }},
        {"velocityVolumeCurve", [](CVantrelStruct& z) { z.velocityToVolumeUseCurve = 1; },
         [](CVantrelStruct& z) { z.velocityVolumeCurve[100] = 0.125; }},
        {"amp envelope level", shapedAmp,
         [](CVantrelStruct& z) { z.envelopes[CVantrelStruct::AmpEnvelope].levels[1] -= 20; }},
        {"amp envelope time", shapedAmp,
         [](CVantrelStruct& z) { z.envelopes[CVantrelStruct::AmpEnvelope].times[1] = 0.625f; }},
        {"filter envelope level", shapedFilter,
         [](CVantrelStruct& z) { z.envelopes[CVantrelStruct::FilterEnvelope].levels[2] -= 20; }},
        {"filterCutoff", none, [](CVantrelStruct& z) { z.filterCutoff = 900; }},
        {"filterResonance", none, [](CVantrelStruct& z) { z.filterResonance = 77; }},
        {"filterPoles", none, [](CVantrelStruct& z) { z.filterPoles = 4; }},
        {"filterType", none, [](CVantrelStruct& z) { z.filterType = 0; }},
        {"filterOn", none, [](CVantrelStruct& z) { z.filterOn = !z.filterOn; }},
        {"filterEnvOn", filterEnvelope, [](CVantrelStruct& z) { z.filterEnvOn = !z.filterEnvOn; }},
        {"filterEnvIntensity", filterEnvelope, [](CVantrelStruct& z) { z.filterEnvIntensity = 30; }},
        {"filterAttack", filterEnvelope, [](CVantrelStruct& z) { z.filterAttack = 0.375f; }},
        {"filterSustain", filterEnvelope, [](CVantrelStruct& z) { z.filterSustain = 12; }},
        {"filterRelease", filterEnvelope, [](CVantrelStruct& z) { z.filterRelease = 0.875f; }},
        {"velocityToCutoff", none, [](CVantrelStruct& z) { z.velocityToCutoff = 45; }},
        {"lfo frequency", vibrato, [](CVantrelStruct& z) { z.lfos[0].frequency = 7.5f; }},
        {"pitchBendUp", none, [](CVantrelStruct& z) { z.pitchBendUp = 9.0f; }},
        {"pitchBendDown", none, [](CVantrelStruct& z) { z.pitchBendDown = z.pitchBendUp + 2.0f; }},
        {"glideOn", none, [](CVantrelStruct& z) { z.glideOn = !z.glideOn; }},
        {"glideTime", [](CVantrelStruct& z) { z.glideOn = 1; }, [](CVantrelStruct& z) { z.glideTime = 3.0f; }},
        {"isSlice", none, [](CVantrelStruct& z) { z.isSlice = !z.isSlice; }},
        {"tempo", slice, [](CVantrelStruct& z) { z.tempo = 90.0f; }},
        {"beatUnit", slice, [](CVantrelStruct& z) { z.beatUnit = 8; }},
        {"sampleEnd", slice, [](CVantrelStruct& z) { z.sample.sampleEnd *= 3; }},
        {"sampleRate", slice, [](CVantrelStruct& z) { z.sample.sampleRate = 22050; }},
        // The cutoff's place on the curve is found at the sample's rate: a
        // 9183 Hz two-pole low-pass lands on 0.843 at 44.1 kHz, 0.844 at 48.
        {"sampleRate of a filter",
         [](CVantrelStruct& z) {
             // The filter and both rates are fixed so that the rate is the sole difference and the
             // written value moves by one in its last digit. Another cutoff could round to the
             // same value at both rates, and the case would then show no change.
             z.filterOn = 1;
             z.filterType = 0;
             z.filterPoles = 2;
             z.filterCutoff = 9183;
             z.sample.sampleRate = 44100;
         },
         [](CVantrelStruct& z) { z.sample.sampleRate = 48000; }},
        {"modulation count", oneSlot, [](CVantrelStruct& z) {
             z.modulations[1] = VelocityToCutoff(-20);
             z.modulationCount = 2;
         }},
        {"modulation amount", oneSlot, [](CVantrelStruct& z) { z.modulations[0].amount = 10; }},
        {"modulation destination", oneSlot,
         [](CVantrelStruct& z) { z.modulations[0].destination = ModDestinationVolume; }},
        {"modulation table", oneSlot, [](CVantrelStruct& z) {
             z.modulations[0].SetPoints({0, 0, 30, 60, 90, 127}, {0, 0, 64, 100, 127, 127}, {});
         }},
        // Zero and negative zero render apart.
        {"negative zero", [vibrato](CVantrelStruct& z) { vibrato(z); z.lfos[0].delay = 0.0f; },
         [](CVantrelStruct& z) { z.lfos[0].delay = -0.0f; }},
    };
    return cases;
}

// A writer takes a group body it rendered before for a zone of the same
// model. Zones equal in all but one value their group shows must keep
// bodies of their own, each as a writer renders it afresh; a zone of the
// same model again gets the same body, log lines and zone changes as the
// rendering it reuses.
TEST(GroupReuse, ZonesApartInOneValueKeepGroupsOfTheirOwn)
{
    for (int dialect : {2, 3}) {
        for (const ReuseCase& c : ReuseCases()) {
            SCOPED_TRACE(std::string(c.name) + " dialect " + std::to_string(dialect));
            // Builds a new zone on every call, in the order base, setup, change. AddSample may
            // modify the zone it is given, so a zone already added could not stand for the
            // original model again.
            auto make = [&](bool changed) {
                auto zone = MakeWriterZone();
                BaseZone(*zone);
                c.setup(*zone);
                if (changed)
                    c.change(*zone);
                return zone;
            };
            auto writer = MakeWriter(dialect);
            auto first = make(false);
            writer->AddSample(*first);
            // Keeps the changed zones alive past the loop, because their fields are compared with
            // those of the freshly rendered zone below.
            std::vector<std::unique_ptr<CVantrelStruct>> changed;
            std::vector<std::u16string> logs;
            // The first pass adds a model the writer has not seen yet, the second adds an equal
            // one whose body can be reused.
            for (int k = 0; k < 2; ++k) {
                changed.push_back(make(true));
                // Must exist before AddSample runs, and lasts for one pass, so the lines of the
                // two samples stay apart.
                LogLineCapture capture;
                writer->AddSample(*changed.back());
                logs.push_back(capture.lines);
            }
            // A reused body still gives its sample a group of its own, hence three texts. The
            // check also guards the indexes used below.
            ASSERT_EQ(writer->groupTexts.size(), 3u);

            // The same zones into a writer that has nothing to take again
            // for the second: a merge ends what it may take.
            auto fresh = MakeWriter(dialect);
            fresh->AddSample(*make(false));
            // With one group there is nothing to merge; the call is made for its side effect of
            // ending reuse, so the next zone is rendered from scratch.
            fresh->MergeDuplicateGroups();
            auto alone = make(true);
            fresh->AddSample(*alone);
            const std::string expected = BodyOf(fresh->groupTexts[1]);
            // Keeps the case meaningful: if the change did not show in the group, the comparisons
            // that follow would pass without proving anything.
            EXPECT_TRUE(BodyOf(writer->groupTexts[0]) != expected) << "the change does not reach the group";
            EXPECT_EQ(BodyOf(writer->groupTexts[1]), expected);
            EXPECT_EQ(BodyOf(writer->groupTexts[2]), expected);
            // The third sample, which may reuse a body, has to log what the second logged while it
            // was rendered.
            EXPECT_EQ(logs[1], logs[0]);
            for (const auto& zone : changed) {
                // Both zones must come out of AddSample with the values the fresh rendering left,
                // so reuse has to repeat the adjustments and not just copy the text.
                EXPECT_EQ(zone->ampRelease, alone->ampRelease);
                EXPECT_EQ(zone->pitchBendUp, alone->pitchBendUp);
            }
            // The two changed groups collapse into one and the first stays apart: 3 become 2. This
            // comes last because merging removes texts that the checks above reach by index.
            writer->MergeDuplicateGroups();
            EXPECT_EQ(writer->groupTexts.size(), 2u);
        }
    }
}

// A filter that is written as another one is logged by the first group
// only, whether the next one of its model is rendered or reused.
TEST(GroupReuse, FilterSubstitutionIsLoggedOnce)
{
    auto writer = MakeWriter(3);
    // Counts the substitution messages in the captured lines, resuming one character after each
    // hit until none is left.
    auto count = [](const std::u16string& lines) {
        int n = 0;
        for (std::size_t at = lines.find(u" written as "); at != std::u16string::npos;
             at = lines.find(u" written as ", at + 1))
            ++n;
        return n;
    };
    std::vector<int> counts;
    // Three equal zones go through one writer, so the later two are candidates for reuse.
    for (int k = 0; k < 3; ++k) {
        auto zone = MakeWriterZone();
        BaseZone(*zone);
        zone->filterOn = 1;
        // The module's band reject has four poles only.
        zone->filterType = 3;
        // Two poles are what this filter type cannot be written with, which forces the
        // substitution.
        zone->filterPoles = 2;
        LogLineCapture capture;
        writer->AddSample(*zone);
        counts.push_back(count(capture.lines));
    }
    // The first sample reports the substitution and the other two stay silent. Replaying the first
    // group's log lines on reuse would give 1, 1, 1.
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 0}));
}

} // namespace
