// The scripts written from an instrument's settings: exact texts where the
// layout matters (array lines, shared condition blocks, the factor of the
// volume controller), and for a seeded spread of settings, every slot
// compiles without an error.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/scripting/SystemScripts.h"
#include "tests/engine/EngineFixture.h"
#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace system_scripts_test {

// Compared as exact text, so tabs, blank lines and the three trailing newlines all count. The
// callback ends the marked notes when the pedal controller changes to a value below 64. The slice
// test spells out its own variant, because there an extra line stands inside the same if block.
const std::string PedalController = "on controller\n"
                                    "\n\t{damping pedal:}\n"
                                    "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
                                    "\tif(%CC_TOUCHED[64] > 0 and %CC[64] < 64)\n"
                                    "\t\tnote_off(by_marks($MARK_28))\n"
                                    "\tend if\nEND_USE_CODE\n"
                                    "end on\n\n\n";
// The other half of the pedal handling. The mark is set before the pedal is tested, so a note held
// back by ignore_event already carries the mark that PedalController passes to note_off. The two
// thresholds meet without a gap: at 64 a release is held, at 63 the held notes end.
const std::string PedalRelease = "on release\n"
                                 "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
                                 "\tset_event_mark($EVENT_ID, $MARK_28)\n"
                                 "\tif(%CC[64] >= 64)\n\t\tignore_event($EVENT_ID)\n\t\texit\n\tend if\n"
                                 "END_USE_CODE\n"
                                 "end on\n\n\n";

// SetDefaults runs before the two assignments, since after them it could overwrite the mode and
// connector just chosen. Callers fill in the remaining fields, such as key or controller ranges,
// on the returned record. The connector says how this record joins the next used one; a value of 2
// comes out as "or" in the generated condition.
StartCriteria Criterion(int32_t mode, int32_t next = 0)
{
    StartCriteria c{};
    c.SetDefaults();
    c.mode = mode;
    c.nextCriteria = next;
    return c;
}

// Fills just the first criteria record and leaves the others at the group's own defaults, so a
// test can add a second condition at index 1. Both bounds belong to the range: 36 and 47 become
// "case 36 to 47".
SystemScriptGroup KeyGroup(int32_t low, int32_t high)
{
    SystemScriptGroup group;
    group.criteria[0] = Criterion(StartCriteriaOnKey);
    group.criteria[0].key_min = low;
    group.criteria[0].key_max = high;
    return group;
}

// Carries no start criteria of its own, so a group built here adds entries to the release-trigger
// arrays but no condition block to slot 7.
SystemScriptGroup ReleaseGroup(bool monophonic = false)
{
    SystemScriptGroup group;
    group.releaseTrigger = true;
    group.releaseTriggerNoteMonophonic = monophonic;
    return group;
}

// The three slots compiled in the engine's order against one condition list.
std::string CompileErrors(const SystemScriptSources& sources)
{
    // One list serves all three compilations because a condition set in one slot has to be visible
    // in later ones. Slot 5 may set NO_SYS_SCRIPT_PEDAL, and slot 6 tests that same name around
    // its pedal check. A fresh list per slot would compile different code from what the settings
    // ask for.
    ScriptStringList conditions;
    std::string errors;
    int slot = 5;
    for (const std::string* text : {&sources.slot5, &sources.slot6, &sources.slot7}) {
        // An empty text means the settings need no script in that slot, so there is nothing to
        // compile and no error to report.
        if (!text->empty()) {
            CompiledScript compiled(*text, false, &conditions);
            // The whole script is appended after the message, so a failed comparison with ""
            // prints the text that did not compile.
            if (!compiled.Error().empty())
                errors += "slot " + std::to_string(slot) + ": " + compiled.Error() + "\n" + *text;
        }
        // Advances for skipped slots too, otherwise an empty slot 6 would make an error in slot 7
        // appear under the wrong number.
        ++slot;
    }
    return errors;
}

TEST(SystemScriptsTest, PlainInstrumentGetsThePedalAndAnEmptyCriteriaCheck)
{
    // Default settings hold no groups. Slot 7 still gets its note callback with the numbered
    // heading and nothing under it, while slot 6 stays empty because no group is release
    // triggered.
    const SystemScriptSources sources = GenerateSystemScriptSources({});
    EXPECT_EQ(sources.slot7, "on note\n\n\t{1. check group start criteria:}\nend on\n\n\n");
    EXPECT_EQ(sources.slot6, "");
    EXPECT_EQ(sources.slot5, PedalController + PedalRelease);

    // Mode 3 does not remove the pedal callbacks from the text. It puts an init callback in front
    // that sets NO_SYS_SCRIPT_PEDAL, and the USE_CODE_IF_NOT blocks then drop their content at
    // compile time. The callbacks themselves must stay identical to the default ones.
    SystemScriptSettings controllerOnly;
    controllerOnly.cc64Mode = 3;
    EXPECT_EQ(GenerateSystemScriptSources(controllerOnly).slot5,
              "on init\nSET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n\nend on\n\n\n" + PedalController + PedalRelease);
}

TEST(SystemScriptsTest, ReleaseTriggerArraysBreakLinesEveryTenElements)
{
    SystemScriptSettings settings;
    // With 25 groups the list splits into lines of 10, 10 and 5 elements. The first two end in the
    // continuation mark "..." and the last one closes the parenthesis, so both a full line and a
    // partly filled one are covered.
    settings.groups.assign(25, ReleaseGroup());
    const std::string expected = "\tdeclare %rlsTrigGroups_0[25] := (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ...\n"
                                 "\t\t\t\t\t10, 11, 12, 13, 14, 15, 16, 17, 18, 19, ...\n"
                                 "\t\t\t\t\t20, 21, 22, 23, 24)\n";
    const SystemScriptSources sources = GenerateSystemScriptSources(settings);
    // A find result of 0 means the script begins with this text, which is stricter than finding it
    // somewhere.
    EXPECT_EQ(sources.slot6.find("on init\nUSE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tdeclare $counter\n"
                                 "\tdeclare $eventID\n" +
                                 expected + "END_USE_CODE\nend on\n"),
              0u);
    // Slot 7 repeats the same array but has no $eventID between it and the counter, because it
    // filters groups and does not play notes itself.
    EXPECT_NE(sources.slot7.find("\tdeclare $counter\n" + expected + "END_USE_CODE\n"), std::string::npos);
    EXPECT_EQ(CompileErrors(sources), "");
}

// A count of release-trigger groups that fills its arrays exactly gets no
// further, empty array: such a declaration would not compile, and every
// release trigger of the instrument would be lost with the slot.
TEST(SystemScriptsTest, ArraysAreNeverEmpty)
{
    // The groups field counts those built by ReleaseGroup, not the extra one added for monophonic
    // cases. Names in declared must all occur in slot 6, and absent is the next array name in
    // sequence, which must not.
    struct Case {
        int groups;
        bool monophonic;
        std::vector<std::string> declared;
        std::string absent;
    };
    // An array takes up to 512 groups. A count of 513 spills one element into a second array,
    // whereas 512 and 1024 end exactly on a boundary and must not open another. In the monophonic
    // case the added plain group makes 513 release triggers, hence %rlsTrigGroups_1[1], while the
    // monophonic list stays at exactly 512.
    const Case cases[] = {
        {512, false, {"%rlsTrigGroups_0[512]"}, "%rlsTrigGroups_1"},
        {513, false, {"%rlsTrigGroups_0[512]", "%rlsTrigGroups_1[1]"}, "%rlsTrigGroups_2"},
        {1024, false, {"%rlsTrigGroups_1[512]"}, "%rlsTrigGroups_2"},
        {512, true, {"%rlsTrigGroups_1[1]", "%rlsTrigGroupsNoteMono_0[512]"}, "%rlsTrigGroupsNoteMono_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.groups) + (c.monophonic ? " monophonic" : ""));
        SystemScriptSettings settings;
        settings.groups.assign(std::size_t(c.groups), ReleaseGroup(c.monophonic));
        // One plain group after them keeps every monophonic group a subset.
        if (c.monophonic)
            settings.groups.push_back({});
        // For the monophonic case this turns the group just appended into a release trigger that
        // is not monophonic. Without it all release groups would be monophonic, and the generator
        // then writes no %rlsTrigGroupsNoteMono arrays at all, so the boundary would go untested.
        // In the other cases the last group already has the flag and nothing changes.
        settings.groups.back().releaseTrigger = true;
        const SystemScriptSources sources = GenerateSystemScriptSources(settings);
        for (const std::string& name : c.declared)
            EXPECT_NE(sources.slot6.find(name), std::string::npos) << name;
        EXPECT_EQ(sources.slot6.find(c.absent), std::string::npos);
        // Looks for a declared size of zero. Array names such as %rlsTrigGroups_0[512] do not
        // match, because their zero stands before the bracket.
        EXPECT_EQ(sources.slot6.find("[0]"), std::string::npos);
        EXPECT_EQ(CompileErrors(sources), "");
    }
}

TEST(SystemScriptsTest, EqualCriteriaShareOneBlockAndRandomOnesNever)
{
    SystemScriptSettings settings;
    // Groups 0 and 1 have identical criteria and must end up as two disallow_group lines under one
    // condition. Groups 2 and 3 are just as identical, but each random group takes its own number
    // from the draw, so sharing a block would make them sound together instead of alternating by
    // chance.
    settings.groups = {KeyGroup(36, 47), KeyGroup(36, 47)};
    SystemScriptGroup random;
    random.criteria[0] = Criterion(StartCriteriaCycleRandom);
    settings.groups.push_back(random);
    settings.groups.push_back(random);
    // Key 40 lies within 36 to 47, so the range variable has to start at 1: the two key groups are
    // selected before a key in the range has been played.
    settings.defaultKeyKeySwitch = 40;
    const SystemScriptSources sources = GenerateSystemScriptSources(settings);
    // The outer in_range test makes the key selection stick: a note outside 36 to 47 leaves
    // $keySelectRange_0 as it was, and one inside first clears it and then sets the range it hits.
    // The random number is drawn once per note, ahead of the conditions. With $numRandom at 2 the
    // draw is 0 or 1; a 0 silences group 3 and lets group 2 through, a 1 does the opposite.
    EXPECT_EQ(sources.slot7, "on init\n"
                             "\tdeclare $keySelectRange_0 := 1\n"
                             "\tdeclare const $numRandom := 2\n"
                             "\tdeclare $curIdxRandom\n"
                             "end on\n\n\n"
                             "on note\n"
                             "\n\t{1. setup key select:}\n"
                             "\tif(in_range($EVENT_NOTE, 36, 47))\n"
                             "\t\t$keySelectRange_0 := 0\n"
                             "\n\t\tselect($EVENT_NOTE)\n"
                             "\t\t\tcase 36 to 47\n\t\t\t\t$keySelectRange_0 := 1\n"
                             "\t\tend select\n\tend if\n"
                             "\n\t{2. check group start criteria:}\n"
                             "\t$curIdxRandom := random(0, $numRandom - 1)\n"
                             "\tif(not (($keySelectRange_0 = 1)))\n"
                             "\t\t\tdisallow_group(0)\n"
                             "\t\t\tdisallow_group(1)\n"
                             "\tend if\n"
                             "\tif(not (($curIdxRandom = 0)))\n"
                             "\t\t\tdisallow_group(2)\n"
                             "\tend if\n"
                             "\tif(not (($curIdxRandom = 1)))\n"
                             "\t\t\tdisallow_group(3)\n"
                             "\tend if\n"
                             "end on\n\n\n");
    EXPECT_EQ(CompileErrors(sources), "");
}

// Criteria filled from a later record on: the condition starts with the
// first record that tests something, never with a connector.
TEST(SystemScriptsTest, UnusedLeadingCriteriaWriteNoConnector)
{
    SystemScriptSettings settings;
    SystemScriptGroup group;
    // Records 0 and 2 stay unused. The connector 2 stored here must therefore reach across the
    // empty record 2 and join this controller test to the round-robin one in record 3.
    group.criteria[1] = Criterion(StartCriteriaOnController, 2);
    group.criteria[1].controller = 1;
    group.criteria[1].cc_min = 0;
    group.criteria[1].cc_max = 63;
    group.criteria[3] = Criterion(StartCriteriaCycleRoundRobin);
    settings.groups = {group};
    const SystemScriptSources sources = GenerateSystemScriptSources(settings);
    // The round-robin part compares with 0, the class left by the defaults. The whole condition is
    // negated because the script lists what to forbid: the group is silenced when neither the
    // controller range nor the round-robin position matches.
    EXPECT_NE(sources.slot7.find("\tif(not ((in_range(%CC[1], 0, 63)) or ...\n"
                                 "\t\t($curIdxRoundRobin = 0)))\n"
                                 "\t\t\tdisallow_group(0)\n"),
              std::string::npos)
        << sources.slot7;
    EXPECT_EQ(CompileErrors(sources), "");
}

// Round-robin classes reach the generator unchecked (patches, the
// clipboard, scripts). A class the counter can never take, negative or too
// large to count one past, leaves its group silent without stretching the
// cycle of the others; the counter is declared whenever a round-robin record
// exists, so slot 7 and everything else it holds still compiles.
TEST(SystemScriptsTest, UnreachableRoundRobinClassesKeepSlotSevenCompiling)
{
    // The count is kept as text because it is compared with generated script text, not evaluated.
    struct Case {
        std::vector<int32_t> classes;
        const char* count;
    };
    // The count is the highest usable class plus one, and at least 1. So 2 with -7 gives 3, and 1
    // with INT32_MAX gives 2. INT32_MAX itself cannot be used, since one past it overflows 32
    // bits, but INT32_MAX - 1 can and yields 2147483647, the largest count that still fits.
    const Case cases[] = {
        {{-1}, "1"},
        {{INT32_MIN}, "1"},
        {{2, -7}, "3"},
        {{INT32_MAX}, "1"},
        {{1, INT32_MAX}, "2"},
        {{INT32_MAX - 1}, "2147483647"},
    };
    for (const Case& c : cases) {
        SystemScriptSettings settings;
        for (int32_t cycleClass : c.classes) {
            // The key range occupies the first record, so the round-robin test is one part of a
            // combined condition and slot 7 also holds key selection code that must survive an
            // unusable class.
            SystemScriptGroup group = KeyGroup(60, 72);
            group.criteria[1] = Criterion(StartCriteriaCycleRoundRobin);
            group.criteria[1].cycleClass = cycleClass;
            settings.groups.push_back(group);
        }
        const SystemScriptSources sources = GenerateSystemScriptSources(settings);
        SCOPED_TRACE(sources.slot7);
        EXPECT_NE(sources.slot7.find("\tdeclare const $numRoundRobin := " + std::string(c.count) + "\n"
                                     "\tdeclare $curIdxRoundRobin := -1\n"),
                  std::string::npos);
        // Even an unusable class is written out literally, for example "= -7". The comparison then
        // fails for any value the counter takes while cycling, which is what silences the group.
        // INT32_MIN checks that the most negative number is still accepted by the script compiler.
        EXPECT_NE(sources.slot7.find("($curIdxRoundRobin = " + std::to_string(c.classes.back()) + ")"),
                  std::string::npos);
        EXPECT_EQ(CompileErrors(sources), "");
    }
}

// The release-trigger and slice sections in full: a mixed instrument whose
// monophonic release groups are a subset, one whose release groups are all
// monophonic, and a slice group played by the script.
TEST(SystemScriptsTest, ReleaseTriggerAndSliceSectionsInFull)
{
    SystemScriptSettings mixed;
    // Group 0 is a plain release trigger, group 1 a monophonic one and group 2 neither. The
    // expected lists are therefore (0, 1) for release triggers and (1) for the monophonic ones,
    // with group 2 in neither.
    mixed.groups = {ReleaseGroup(), ReleaseGroup(true), {}};
    const SystemScriptSources mixedSources = GenerateSystemScriptSources(mixed);
    // On release, the loop looks for the first affected group that is a release trigger, starts
    // one note, tags it by setting event parameter 3 to 1 and exits, so one release starts at most
    // one such note. If that group is monophonic, the event id is stored under its key. The next
    // note on that key ends the stored event and puts back -1, which stands for no event. With the
    // pedal down, the callback exits before any of this.
    EXPECT_EQ(mixedSources.slot6,
              "on init\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tdeclare $counter\n"
              "\tdeclare $eventID\n"
              "\tdeclare %rlsTrigGroups_0[2] := (0, 1)\n"
              "\tdeclare %rlsTrigGroupsNoteMono_0[1] := (1)\n"
              "\tdeclare %noteMonoEventID[128] := (-1)\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on note\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tif(%noteMonoEventID[$EVENT_NOTE] >= 0)\n"
              "\t\tnote_off(%noteMonoEventID[$EVENT_NOTE])\n"
              "\t\t%noteMonoEventID[$EVENT_NOTE] := -1\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on release\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
              "\tif(%CC[64] >= 64) {damping pedal down?}\n"
              "\t\texit {then don't trigger the rls group!}\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "\n"
              "\t$counter := 0\n"
              "\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
              "\t\tif((search(%rlsTrigGroups_0, %GROUPS_AFFECTED[$counter]) >= 0))\n"
              "\t\t\t$eventID := play_note($EVENT_NOTE, $EVENT_VELOCITY, 0, 0)\n"
              "\t\t\t_will_never_terminate($eventID)\n"
              "\t\t\tset_event_par($eventID, 3, 1)\n"
              "\t\t\tif((search(%rlsTrigGroupsNoteMono_0, %GROUPS_AFFECTED[$counter]) >= 0))\n"
              "\t\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n"
              "\t\t\tend if\n"
              "\t\t\texit\n"
              "\t\tend if\n"
              "\t\tinc($counter)\n"
              "\tend while\n"
              "END_USE_CODE\n"
              "\n"
              "end on\n"
              "\n"
              "\n");
    // Reads the tag that slot 6 leaves in event parameter 3. A tagged note first loses all groups
    // and then gets the release-trigger groups back; any other note loses just those groups.
    // Because this section takes number 1, the criteria check moves to number 2, whereas it is
    // number 1 in the plain instrument.
    EXPECT_EQ(mixedSources.slot7,
              "on init\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tdeclare $counter\n"
              "\tdeclare %rlsTrigGroups_0[2] := (0, 1)\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on note\n"
              "\n"
              "\t{1. release triggering:}\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tif(%EVENT_PAR[3] > 0) {came from rls. trigg?}\n"
              "\t\tdisallow_group($ALL_GROUPS)\n"
              "\t\t$counter := 0\n"
              "\t\twhile($counter < num_elements(%rlsTrigGroups_0))\n"
              "\t\t\tallow_group(%rlsTrigGroups_0[$counter])\n"
              "\t\t\tinc($counter)\n"
              "\t\tend while\n"
              "\telse\n"
              "\t\t_reset_rls_trig_counter($EVENT_NOTE)\n"
              "\t\t$counter := 0\n"
              "\t\twhile($counter < num_elements(%rlsTrigGroups_0))\n"
              "\t\t\tdisallow_group(%rlsTrigGroups_0[$counter])\n"
              "\t\t\tinc($counter)\n"
              "\t\tend while\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "\n"
              "\t{2. check group start criteria:}\n"
              "end on\n"
              "\n"
              "\n");
    EXPECT_EQ(CompileErrors(mixedSources), "");

    SystemScriptSettings monophonic;
    // When all release groups are monophonic, a second list would equal the first. The generator
    // leaves it out and stores the event id without a search, which is the difference from the
    // mixed slot 6 above.
    monophonic.groups = {ReleaseGroup(true), ReleaseGroup(true)};
    const SystemScriptSources monophonicSources = GenerateSystemScriptSources(monophonic);
    EXPECT_EQ(monophonicSources.slot6,
              "on init\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tdeclare $counter\n"
              "\tdeclare $eventID\n"
              "\tdeclare %rlsTrigGroups_0[2] := (0, 1)\n"
              "\tdeclare %noteMonoEventID[128] := (-1)\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on note\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "\tif(%noteMonoEventID[$EVENT_NOTE] >= 0)\n"
              "\t\tnote_off(%noteMonoEventID[$EVENT_NOTE])\n"
              "\t\t%noteMonoEventID[$EVENT_NOTE] := -1\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on release\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
              "\tif(%CC[64] >= 64) {damping pedal down?}\n"
              "\t\texit {then don't trigger the rls group!}\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "\n"
              "\t$counter := 0\n"
              "\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
              "\t\tif((search(%rlsTrigGroups_0, %GROUPS_AFFECTED[$counter]) >= 0))\n"
              "\t\t\t$eventID := play_note($EVENT_NOTE, $EVENT_VELOCITY, 0, 0)\n"
              "\t\t\t_will_never_terminate($eventID)\n"
              "\t\t\tset_event_par($eventID, 3, 1)\n"
              "\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n"
              "\t\t\texit\n"
              "\t\tend if\n"
              "\t\tinc($counter)\n"
              "\tend while\n"
              "END_USE_CODE\n"
              "\n"
              "end on\n"
              "\n"
              "\n");
    EXPECT_EQ(CompileErrors(monophonicSources), "");

    SystemScriptSettings sliced;
    // A single slice group with no release trigger and no criteria filled in. The reference zone 4
    // has to turn up in slot 5 as "1000 + 4".
    sliced.groups.resize(1);
    sliced.groups[0].playsSlices = true;
    sliced.groups[0].referenceZone = 4;
    const SystemScriptSources slicedSources = GenerateSystemScriptSources(sliced);
    // The last disallow_group stands outside any condition, so the incoming note does not sound
    // the group directly. Slot 5 plays the slices in its place, as separate events.
    EXPECT_EQ(slicedSources.slot7,
              "on note\n"
              "\n"
              "\t{1. check group start criteria:}\n"
              "\tif(not (($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0)))\n"
              "\t\t\tdisallow_group(0)\n"
              "\tend if\n"
              "\n"
              "\n"
              "\tdisallow_group(0) {internal-trigger beatmachine group!}\n"
              "end on\n"
              "\n"
              "\n");
    EXPECT_EQ(slicedSources.slot6, "");
    // Each slice is played and waited for before the index moves on. A loop count of -1 means not
    // yet read. A count of 2 jumps back twice, then moves to the next loop; a count of 0 is not
    // decremented, so it repeats until stopped. Release sets $sliceIdx to -1000 because the
    // waiting loop still increments it: -999 stays negative and ends the loop, whereas -1 would
    // become 0 and restart. With the pedal down, release exits earlier, and lifting the pedal
    // stops playback through $stopSliceSeq.
    EXPECT_EQ(slicedSources.slot5,
              "on init\n"
              "\tdeclare polyphonic $groupIdx\n"
              "\tdeclare polyphonic $counter\n"
              "\tdeclare $eventID\n"
              "\tdeclare $stopSliceSeq\n"
              "\tdeclare polyphonic $sliceIdx\n"
              "\tdeclare polyphonic $loopIdx\n"
              "\tdeclare polyphonic $loopCount\n"
              "\tdeclare $loopValid\n"
              "end on\n"
              "\n"
              "\n"
              "on note\n"
              "\t$counter := 0\n"
              "\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
              "\t\t$groupIdx := %GROUPS_AFFECTED[$counter]\n"
              "\t\tif($groupIdx = 0)\n"
              "\t\t\tif($sliceIdx > 0)\n"
              "\t\t\t\texit\n"
              "\t\t\tend if\n"
              "\t\t\t$sliceIdx := 0\n"
              "\t\t\t$loopIdx := 0\n"
              "\t\t\t$loopCount := -1\n"
              "\t\t\twhile($sliceIdx >= 0 and $sliceIdx < _num_slices($groupIdx) and $stopSliceSeq = 0)\n"
              "\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n"
              "\t\t\t\tif($loopCount < 0)\n"
              "\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n"
              "\t\t\t\tend if\n"
              "\t\t\t\twhile($loopValid < 0 and $loopIdx < 7)\n"
              "\t\t\t\t\tinc($loopIdx)\n"
              "\t\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n"
              "\t\t\t\t\tif($loopCount < 0)\n"
              "\t\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n"
              "\t\t\t\t\tend if\n"
              "\t\t\t\tend while\n"
              "\t\t\t\t$eventID := play_note(-1, -1, 0, _slice_length($groupIdx, $sliceIdx))\n"
              "\t\t\t\tset_event_par($eventID, 1, 1000 + 4)\n"
              "\t\t\t\tset_event_par($eventID, 2, 1000 + $sliceIdx)\n"
              "\t\t\t\twait(_slice_length($groupIdx, $sliceIdx))\n"
              "\t\t\t\tinc($sliceIdx)\n"
              "\t\t\t\tif($loopValid >= 0 and ...\n"
              "\t\t\t\t\t\t\t\t$sliceIdx >= _slice_idx_loop_end($groupIdx, $loopIdx) and ...\n"
              "\t\t\t\t\t\t\t\t$sliceIdx <= _num_slices($groupIdx))\n"
              "\t\t\t\t\t$sliceIdx := _slice_idx_loop_start($groupIdx, $loopIdx)\n"
              "\t\t\t\t\tif($loopCount > 0)\n"
              "\t\t\t\t\t\tdec($loopCount)\n"
              "\t\t\t\t\t\tif($loopCount = 0)\n"
              "\t\t\t\t\t\t\tinc($loopIdx)\n"
              "\t\t\t\t\t\t\t$loopCount := -1\n"
              "\t\t\t\t\t\tend if\n"
              "\t\t\t\t\tend if\n"
              "\t\t\t\tend if\n"
              "\t\t\tend while\n"
              "\t\t\t$stopSliceSeq := 0\n"
              "\t\tend if\n"
              "\t\tinc($counter)\n"
              "\tend while\n"
              "end on\n"
              "\n"
              "\n"
              "on controller\n"
              "\n"
              "\t{damping pedal:}\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
              "\tif(%CC_TOUCHED[64] > 0 and %CC[64] < 64)\n"
              "\t\tnote_off(by_marks($MARK_28))\n"
              "\t\t$stopSliceSeq := 1\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "end on\n"
              "\n"
              "\n"
              "on release\n"
              "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
              "\tset_event_mark($EVENT_ID, $MARK_28)\n"
              "\tif(%CC[64] >= 64)\n"
              "\t\tignore_event($EVENT_ID)\n"
              "\t\texit\n"
              "\tend if\n"
              "END_USE_CODE\n"
              "\t$sliceIdx := -1000\n"
              "end on\n"
              "\n"
              "\n");
    EXPECT_EQ(CompileErrors(slicedSources), "");
}

TEST(SystemScriptsTest, ControllersAndTransposition)
{
    struct Case {
        int32_t maxVolume;
        const char* factor;
    };
    // The factor grows with the maximum volume: at controller value 127 the product is 629412 for
    // 0 and 999998 for 12. The setting 3 has no factor of its own and shares 4956 with 0.
    for (const Case& c : {Case{-12, "3113"}, Case{-6, "3937"}, Case{0, "4956"}, Case{3, "4956"}, Case{6, "6243"},
                          Case{12, "7874"}}) {
        SystemScriptSettings settings;
        settings.useStdCC_7_10 = true;
        settings.cc7MaxVolume = c.maxVolume;
        const std::string slot7 = GenerateSystemScriptSources(settings).slot7;
        EXPECT_NE(slot7.find("_set_engine_par($ENGINE_PAR_VOLUME, %CC[7] * " + std::string(c.factor) + ", -1, -1, -1)"),
                  std::string::npos)
            << c.maxVolume;
    }
    SystemScriptSettings settings;
    // A negative transposition must be written as a subtraction, "- 3", with the sign as the
    // operator. The result 0 also requires the note callback to come first in slot 5, ahead of the
    // pedal code.
    settings.transpose = -3;
    const std::string slot5 = GenerateSystemScriptSources(settings).slot5;
    EXPECT_EQ(slot5.find("on note\n\n\tchange_note($EVENT_ID, $EVENT_NOTE - 3)\n\nend on\n\n\n"), 0u);
    settings.transpose = 5;
    EXPECT_NE(GenerateSystemScriptSources(settings).slot5.find("$EVENT_NOTE + 5)"), std::string::npos);
}

// Every slot generated from a spread of settings compiles: release
// triggers (some monophonic), key ranges, controller ranges, round robin,
// random, slice triggers and slice groups, with any connector and with
// unused records anywhere.
TEST(SystemScriptsTest, SeededSettingsCompile)
{
    // The fixed seed makes a failure repeatable with the same build. Another standard library or
    // compiler may give other settings, because the distribution's algorithm is not prescribed,
    // and neither is the order in which two draws in one argument list are evaluated.
    std::mt19937 random(6811);
    // Both bounds are included. The generator is captured by reference so that successive draws
    // advance one shared sequence; adding or removing a draw therefore changes all settings that
    // follow it.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int n = 0; n < 150; ++n) {
        SystemScriptSettings settings;
        settings.transpose = pick(-24, 24);
        settings.defaultKeyKeySwitch = pick(0, 127);
        settings.cc64Mode = std::array{0, 1, 3}[std::size_t(pick(0, 2))];
        settings.useStdCC_7_10 = pick(0, 1) != 0;
        settings.useStdCC_120_123 = pick(0, 1) != 0;
        settings.cc7MaxVolume = pick(-12, 12);
        // Zero groups is a valid draw, so instruments without groups are compiled with the other
        // options switched on as well.
        const int groups = pick(0, 8);
        for (int g = 0; g < groups; ++g) {
            SystemScriptGroup group;
            group.releaseTrigger = pick(0, 3) == 0;
            // Drawn independently of the release trigger, so the monophonic flag also appears on
            // groups that are not release triggers.
            group.releaseTriggerNoteMonophonic = pick(0, 1) != 0;
            group.playsSlices = pick(0, 5) == 0;
            group.referenceZone = pick(-1, 20);
            for (StartCriteria& c : group.criteria) {
                // About a third of the records get mode 0 and are unused, which leaves gaps
                // before, between and after the used ones. The others take one of the modes 1 to
                // 5.
                c = Criterion(pick(0, 2) == 0 ? 0 : pick(1, 5), pick(0, 2));
                c.key_min = pick(0, 127);
                // Drawn from key_min upwards, so key ranges are never reversed. The controller
                // limits below are drawn independently and may come out with the minimum above the
                // maximum; the generated text must compile even then.
                c.key_max = pick(c.key_min, 127);
                c.controller = pick(0, 127);
                c.cc_min = pick(0, 127);
                c.cc_max = pick(0, 127);
                c.cycleClass = pick(0, 7);
                c.sliceZoneIdx = pick(-1, 20);
                c.sliceZoneSliceIdx = pick(-1, 40);
                c.sequencerOnly = uint8_t(pick(0, 1));
            }
            settings.groups.push_back(group);
        }
        SCOPED_TRACE(n);
        // Stops at the first set of settings that fails instead of printing scripts for the rest.
        // The trace gives its index in the sequence.
        ASSERT_EQ(CompileErrors(GenerateSystemScriptSources(settings)), "");
    }
}

// The engine writes the slots from the instrument's own settings, and the
// recompile leaves every generated script without an error.
TEST(SystemScriptsTest, EngineFillsTheSystemSlotsOfItsInstruments)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    ASSERT_NE(instrument, nullptr);
    // Must come before groups[0] is accessed below, as that line relies on the instrument having
    // at least one group.
    instrument->EnsureGroup();
    instrument->transpose = 7;
    instrument->useStdCC_7_10 = 1;
    instrument->cc7MaxVolume = 6;
    instrument->groups[0]->releaseTrigger = 1;
    // The fields above are plain assignments, so the slot texts are read after this call. It both
    // writes the system slots and compiles them, and the checks below cover the two results
    // separately.
    engine->RecompileInstrumentScripts(0, false);
    const auto source = [&](int slot) { return Text(instrument->scriptSlots[slot].sourceText); };
    // One setting is traced into each slot: the transposition of 7 into slot 5, the release
    // trigger of group 0 into slot 6 as a one-element array, and the maximum volume 6 into slot 7
    // as the factor 6243.
    EXPECT_NE(source(5).find("$EVENT_NOTE + 7)"), std::string::npos);
    EXPECT_NE(source(6).find("%rlsTrigGroups_0[1] := (0)"), std::string::npos);
    EXPECT_NE(source(7).find("%CC[7] * 6243"), std::string::npos);
    for (int slot = 5; slot < 8; ++slot) {
        // Has to be an ASSERT, since the next line dereferences the script and a missing one would
        // crash the test run instead of failing this test.
        ASSERT_NE(instrument->scripts[slot], nullptr) << slot;
        EXPECT_EQ(Text(instrument->scripts[slot]->errorText), "") << slot;
    }
}

} // namespace system_scripts_test
