// The editor's audition switches as note dispatch applies them: zone solo
// starts only selected zones, group solo only zones of the groups selected
// in the group editor and of the active group, whatever the edit set holds.
#include "tests/engine/SoundingEngine.h"

namespace {

// Plays one note at the given key and returns the zone indices of the voices it started, in voice
// pool order. The pool must be empty on entry, since voices left from before would be listed as
// well.
std::vector<int32_t> AuditionedZones(SoundingEngine& s, int32_t key)
{
    NoteRecord& note = *s.engine->notePool.Allocate();
    note.Reset();
    note.key = int16_t(key);
    note.velocity = 100;
    note.channel = 0;
    note.address = 0;
    note.id = s.engine->NewEventId();
    s.engine->HandleNoteEvent(note);
    std::vector<int32_t> zones;
    for (const Voice* v = s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
        zones.push_back(v->zoneIndex);
    // The head is read anew each time because the voice just freed can no longer be followed
    // through its next pointer. Emptying the pool here lets the next call list only its own
    // voices.
    while (Voice* v = s.engine->voicePool.GetHead())
        s.engine->FreeVoice(*v);
    return zones;
}

TEST(AuditionDispatch, SoloSwitchesChooseTheZonesANoteStarts)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.25f; });
    int32_t second = s.instrument->AddGroup(0);
    int32_t third = s.instrument->AddGroup(0);
    // Zone 0 lies in group 0, zone 1 in the second group, zones 2 and 3 in the third. They share
    // sample, key range and root key, so only the solo switches can tell them apart for key 60.
    s.AddZone(sample, 0, 127, 60, 0);
    s.AddZone(sample, 0, 127, 60, second);
    s.AddZone(sample, 0, 127, 60, third);
    s.AddZone(sample, 0, 127, 60, third);
    for (Group* group : s.instrument->groups) {
        group->selectedForEdit = 0;
        group->selectedInGroupEditor = false;
    }
    ASSERT_EQ(AuditionedZones(s, 60), (std::vector<int32_t>{0, 1, 2, 3}));

    // Zones and groups are given by index. The wanted list is compared in order as well as
    // content.
    struct AuditionCase {
        const char* name;
        bool zoneSolo, groupSolo;
        std::vector<int> selectedZones;
        std::vector<int> inGroupEditor;
        std::vector<int> inEditSet;
        int active;
        std::vector<int32_t> want;
    } cases[] = {
        {"zone solo", true, false, {1, 3}, {}, {}, 0, {1, 3}},
        {"zone solo, nothing selected", true, false, {}, {}, {}, 0, {}},
        {"group solo: the active group", false, true, {}, {}, {}, 1, {1}},
        {"group solo: group editor and active", false, true, {}, {2}, {}, 0, {0, 2, 3}},
        // Membership of the edit set is not an audition choice.
        {"group solo ignores the edit set", false, true, {}, {}, {1, 2}, 0, {0}},
        {"both", true, true, {0, 1, 2}, {2}, {}, 1, {1, 2}},
    };
    // Each case writes every selection flag, the active group and both switches again, so nothing
    // carries over from the case before.
    for (const AuditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int z = 0; z < 4; ++z)
            s.instrument->GetZone(z)->selected = false;
        for (int z : c.selectedZones)
            s.instrument->GetZone(z)->selected = true;
        for (int g = 0; g < 3; ++g) {
            s.instrument->GetGroup(g)->selectedInGroupEditor =
                std::find(c.inGroupEditor.begin(), c.inGroupEditor.end(), g) != c.inGroupEditor.end();
            s.instrument->GetGroup(g)->selectedForEdit =
                std::find(c.inEditSet.begin(), c.inEditSet.end(), g) != c.inEditSet.end();
        }
        s.instrument->activeGroupIdx = c.active;
        s.engine->SetZoneSolo(0, c.zoneSolo);
        s.engine->SetGroupSolo(0, c.groupSolo);
        // With both switches on, a zone must pass both tests: in the last case zones 0, 1 and 2
        // are selected, groups 1 (active) and 2 (group editor) admit zones 1, 2 and 3, and zones 1
        // and 2 remain.
        EXPECT_EQ(AuditionedZones(s, 60), c.want);
    }
    // The last case's selections stay in place, which shows that they have no effect once the
    // switches are off.
    s.engine->SetZoneSolo(0, false);
    s.engine->SetGroupSolo(0, false);
    EXPECT_EQ(AuditionedZones(s, 60), (std::vector<int32_t>{0, 1, 2, 3}));
}

} // namespace
