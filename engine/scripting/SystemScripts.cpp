/*
 * Turns an instrument's settings into KSP source text for three script slots. BuildSystemScripts
 * copies the settings out of the instrument, GenerateSystemScriptSources builds the text, and the
 * result goes back into the slots. The generator first scans the groups, then lets its helpers
 * append fragments to one shared Sections object, and finally wraps each non-empty section in its
 * callback. The scripts cooperate through event parameters: slot 6 marks release notes in
 * parameter 3 and slot 5 marks slice notes in parameters 1 and 2, and slot 7 tests these marks to
 * decide which groups may sound. The order of the appends is the order of the statements in the
 * scripts.
 */
#include "engine/scripting/SystemScripts.h"

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// The system scripts go into the last three of an instrument's slots.
constexpr int32_t FirstSystemScriptSlot = 5;
// Release-trigger groups are listed in arrays of at most this many cells.
constexpr int32_t ArrayCells = 512;
// Elements per source line of such an array.
constexpr int32_t ElementsPerLine = 10;

// Appends a fragment after printf expansion ("%%" gives "%").
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(std::string& section, const char* format, ...)
{
    // A single call adds at most 2047 characters, the buffer less its terminator, and a longer
    // expansion is cut there. Long lists are therefore appended one element at a time. Fixed text
    // added with += is not expanded, so a percent sign stands single there and double in a format
    // passed here.
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // The return value of vsnprintf is the length the full text would have had, so it is limited
    // to what the buffer really holds. A negative value reports a failed expansion and adds
    // nothing.
    if (n > 0)
        section.append(buffer, std::size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

// The text of each callback body, collected without header and end. The first letter picks the
// slot: a becomes slot 7, b slot 6 and c slot 5. Helpers may append to several sections in any
// mix, because the callbacks are put together only at the end.
struct Sections {
    std::string aInit, aNote, aController;
    std::string bInit, bNote, bRelease;
    std::string cInit, cNote, cController, cRelease;
};

// Group indices split into arrays of at most ArrayCells each; none is
// empty, so an array declaration never has size 0 (which does not compile).
std::vector<std::vector<int32_t>> SplitIntoArrays(const std::vector<int32_t>& groups)
{
    // With 1100 groups this gives arrays of 512, 512 and 76 cells. An empty list gives no array at
    // all.
    std::vector<std::vector<int32_t>> arrays;
    for (std::size_t i = 0; i < groups.size(); i += ArrayCells)
        arrays.emplace_back(groups.begin() + std::ptrdiff_t(i),
                            groups.begin() + std::ptrdiff_t(std::min(groups.size(), i + ArrayCells)));
    return arrays;
}

// The declarations of the arrays with an opening fragment such as
// "\tdeclare %%rlsTrigGroups_%d[%d] := (", into every target section.
void DeclareArrays(const std::vector<std::vector<int32_t>>& arrays, const char* opening,
                   std::initializer_list<std::string*> targets)
{
    // The opening must take two integers, the array number and the cell count, in that order. The
    // text is built once and copied to every target, so the same array has the same name and
    // contents in each slot.
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        const std::vector<int32_t>& cells = arrays[k];
        std::string text;
        Append(text, opening, int(k), int(cells.size()));
        for (std::size_t j = 0; j < cells.size(); ++j) {
            // The separator is written before an element, so none trails the last one. Before
            // elements 10, 20 and so on it also carries the KSP line continuation "...", which
            // lets the list run on in the next source line.
            if (j > 0)
                text += j % ElementsPerLine != 0 ? ", " : ", ...\n\t\t\t\t\t";
            Append(text, "%d", int(cells[j]));
        }
        text += ")\n";
        for (std::string* target : targets)
            *target += text;
    }
}

// Needs at least one triggered group, since the generated "if(" would otherwise have no operand.
// The list of monophonic groups must be a subset of the triggered ones. Slot 6 plays the release
// note and slot 7 confines it to the release groups.
void ReleaseTriggering(Sections& out, const std::vector<int32_t>& triggered, const std::vector<int32_t>& monophonic)
{
    const auto arrays = SplitIntoArrays(triggered);
    const auto monoArrays = SplitIntoArrays(monophonic);
    // As monophonic is a subset of triggered, equal sizes mean equal lists. The second set of
    // arrays and the search through it can then be left out, because a group found in the first
    // set is monophonic anyway.
    const bool allMonophonic = monophonic.size() == triggered.size();
    out.bInit += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tdeclare $counter\n\tdeclare $eventID\n";
    out.aInit += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tdeclare $counter\n";
    DeclareArrays(arrays, "\tdeclare %%rlsTrigGroups_%d[%d] := (", {&out.bInit, &out.aInit});
    if (!monophonic.empty() && !allMonophonic)
        DeclareArrays(monoArrays, "\tdeclare %%rlsTrigGroupsNoteMono_%d[%d] := (", {&out.bInit});
    if (!monophonic.empty()) {
        // One cell for each MIDI key holds the event of its last release note, and -1 means there
        // is none. KSP gives the single initial value to all 128 cells. A new note on the key ends
        // the stored event and puts the cell back to -1, so release notes of one key do not pile
        // up.
        out.bInit += "\tdeclare %noteMonoEventID[128] := (-1)\n";
        out.bNote += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tif(%noteMonoEventID[$EVENT_NOTE] >= 0)\n"
                     "\t\tnote_off(%noteMonoEventID[$EVENT_NOTE])\n\t\t%noteMonoEventID[$EVENT_NOTE] := -1\n"
                     "\tend if\nEND_USE_CODE\n";
    }
    out.bInit += "END_USE_CODE\n";
    out.aInit += "END_USE_CODE\n";

    std::string& release = out.bRelease;
    // With the pedal at 64 or above the release callback exits before it looks at any group. This
    // test has its own condition inside the outer one, so pedal handling can be switched off while
    // release triggering stays on.
    release += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\nUSE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n"
               "\tif(%CC[64] >= 64) {damping pedal down?}\n\t\texit {then don't trigger the rls group!}\n"
               "\tend if\nEND_USE_CODE\n\n";
    // The script walks the groups affected by the released note and stops at the first one found
    // in a release array. The search calls are joined by "or", one for each array, since a KSP
    // search covers a single array.
    release += "\t$counter := 0\n\twhile($counter < num_elements(%GROUPS_AFFECTED))\n\t\tif(";
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        if (k > 0)
            release += " or ...\n\t\t\t\t";
        Append(release, "(search(%%rlsTrigGroups_%d, %%GROUPS_AFFECTED[$counter]) >= 0)", int(k));
    }
    release += ")\n";
    // Parameter 3 of the new event is set to 1, and the note callback of slot 7 recognises it by
    // that. Without the mark slot 7 would treat the event as a played note and disallow the very
    // groups it is meant for.
    release += "\t\t\t$eventID := play_note($EVENT_NOTE, $EVENT_VELOCITY, 0, 0)\n"
               "\t\t\t_will_never_terminate($eventID)\n\t\t\tset_event_par($eventID, 3, 1)\n";
    if (!monophonic.empty()) {
        if (!allMonophonic) {
            release += "\t\t\tif(";
            for (std::size_t k = 0; k < monoArrays.size(); ++k) {
                if (k > 0)
                    release += " or ...\n\t\t\t\t";
                Append(release, "(search(%%rlsTrigGroupsNoteMono_%d, %%GROUPS_AFFECTED[$counter]) >= 0)", int(k));
            }
            release += ")\n";
            release += "\t\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n\t\t\tend if\n";
        } else {
            release += "\t\t\t%noteMonoEventID[$EVENT_NOTE] := $eventID\n";
        }
    }
    // The exit sits inside the match, so one released note starts at most one release note,
    // however many release groups it touched. Slot 7 then allows all release groups for that one
    // event.
    release += "\t\t\texit\n\t\tend if\n\t\tinc($counter)\n\tend while\n";
    release += "END_USE_CODE\n\n";

    std::string& note = out.aNote;
    Append(note, "\n\t{%d. release triggering:}\n", 1);
    // A marked event first loses all groups and then gets the release groups back, while any other
    // event loses just the release groups. The disallow of all groups must come before the loops,
    // or it would undo them.
    note += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_RLS_TRIG)\n\tif(%EVENT_PAR[3] > 0) {came from rls. trigg?}\n"
            "\t\tdisallow_group($ALL_GROUPS)\n";
    for (std::size_t k = 0; k < arrays.size(); ++k)
        Append(note,
               "\t\t$counter := 0\n\t\twhile($counter < num_elements(%%rlsTrigGroups_%d))\n"
               "\t\t\tallow_group(%%rlsTrigGroups_%d[$counter])\n\t\t\tinc($counter)\n\t\tend while\n",
               int(k), int(k));
    note += "\telse\n";
    for (std::size_t k = 0; k < arrays.size(); ++k)
        Append(note,
               "\t\t_reset_rls_trig_counter($EVENT_NOTE)\n\t\t$counter := 0\n"
               "\t\twhile($counter < num_elements(%%rlsTrigGroups_%d))\n"
               "\t\t\tdisallow_group(%%rlsTrigGroups_%d[$counter])\n\t\t\tinc($counter)\n\t\tend while\n",
               int(k), int(k));
    note += "\tend if\nEND_USE_CODE\n";
}

using KeyRange = std::pair<int32_t, int32_t>;

// Gives the position of the record's key range, which is the number in the name of its
// $keySelectRange variable. The generator collects the range of each on-key record beforehand, so
// the search finds it; the order of the list must not change after that.
int32_t KeyRangeNumber(const std::vector<KeyRange>& ranges, const StartCriteria& c)
{
    const auto found = std::find(ranges.begin(), ranges.end(), KeyRange{c.key_min, c.key_max});
    return int32_t(found - ranges.begin());
}

// Writes one flag variable for each distinct key range, and GroupCondition tests these flags. The
// list must not be empty, as the first range seeds the bounds. The section number is taken by
// reference and moves on by one, so the next heading in the note callback follows it.
void KeySelect(Sections& out, const std::vector<KeyRange>& ranges, int32_t defaultKey, int32_t& section)
{
    int32_t lowest = ranges.front().first;
    int32_t highest = ranges.front().second;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [low, high] = ranges[i];
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
        // The comparison is passed as an integer, 1 or 0, so the ranges holding the default key
        // start switched on. With default key 24, a range of 24 to 26 starts at 1 and a range of
        // 27 to 29 at 0.
        Append(out.aInit, "\tdeclare $keySelectRange_%d := %d\n", int(i), low <= defaultKey && defaultKey <= high);
    }
    // The outer test spans from the lowest to the highest key of all ranges. Notes outside it
    // leave the flags alone, so the last selection holds while the player uses the other keys.
    // Inside it all flags are cleared before one is set, which keeps an earlier selection from
    // staying on.
    Append(out.aNote, "\n\t{%d. setup key select:}\n", int(section++));
    Append(out.aNote, "\tif(in_range($EVENT_NOTE, %d, %d))\n", int(lowest), int(highest));
    for (std::size_t i = 0; i < ranges.size(); ++i)
        Append(out.aNote, "\t\t$keySelectRange_%d := 0\n", int(i));
    out.aNote += "\n\t\tselect($EVENT_NOTE)\n";
    for (std::size_t i = 0; i < ranges.size(); ++i)
        Append(out.aNote, "\t\t\tcase %d to %d\n\t\t\t\t$keySelectRange_%d := 1\n", int(ranges[i].first),
               int(ranges[i].second), int(i));
    out.aNote += "\t\tend select\n\tend if\n";
}

bool SameCriterion(const StartCriteria& a, const StartCriteria& b)
{
    // The connector to the next record counts as well as the mode, because two groups with the
    // same tests joined by "and" and by "or" need different conditions.
    if (a.mode != b.mode || a.nextCriteria != b.nextCriteria)
        return false;
    // Only the fields that the mode's test uses are compared, so leftovers of another mode do not
    // keep groups apart. Random records fall to the default and never match, not even with equal
    // contents: each needs a number of its own in the random draw.
    switch (a.mode) {
    case StartCriteriaNone: return true;
    case StartCriteriaOnKey: return a.key_min == b.key_min && a.key_max == b.key_max;
    case StartCriteriaOnController: return a.controller == b.controller && a.cc_min == b.cc_min && a.cc_max == b.cc_max;
    case StartCriteriaCycleRoundRobin: return a.cycleClass == b.cycleClass;
    case StartCriteriaSliceTrigger:
        return a.sliceZoneIdx == b.sliceZoneIdx && a.sliceZoneSliceIdx == b.sliceZoneSliceIdx &&
               a.sequencerOnly == b.sequencerOnly;
    default: return false;
    }
}

bool SameCriteria(const SystemScriptGroup& a, const SystemScriptGroup& b)
{
    for (int i = 0; i < StartCriteriaCount; ++i)
        if (!SameCriterion(a.criteria[i], b.criteria[i]))
            return false;
    return true;
}

// A record of a mode the generator knows other than none writes a test.
bool IsUsed(const StartCriteria& c) { return c.mode >= StartCriteriaOnKey && c.mode <= StartCriteriaSliceTrigger; }

bool UsesNoCriteria(const SystemScriptGroup& group)
{
    // Records of an unknown mode count as unused too, so a group holding only those and empty ones
    // may start on any note.
    return std::none_of(std::begin(group.criteria), std::end(group.criteria), IsUsed);
}

// The condition under which group g may not start, into the note callback.
void GroupCondition(std::string& note, const SystemScriptSettings& settings, std::size_t g,
                    const std::vector<KeyRange>& ranges, bool slices, int32_t& randomCounter)
{
    const SystemScriptGroup& group = settings.groups[g];
    // The tests say when the group may start, and the leading "not" turns them round, since the
    // lines after it disallow the group. The callers append those lines and the "end if".
    note += "\tif(not (";
    bool written = false;
    for (int i = 0; i < StartCriteriaCount; ++i) {
        const StartCriteria& c = group.criteria[i];
        // When slices are played, the first record is written even if unused, and it then tests
        // for a real note. Slice events have note and velocity -1, so this keeps them out of
        // groups without criteria.
        if (!IsUsed(c) && (written || !slices))
            // A record that writes nothing adds no connector either: a
            // condition that began with one would not compile.
            continue;
        if (written)
            note += "\t\t";
        // Each test opens one parenthesis that this text closes. With slices present it also
        // demands a real note, so that a slice event cannot start a group through its key,
        // controller or cycle criteria.
        const char* close = slices ? "and ($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0))" : ")";
        switch (c.mode) {
        default: note += "($EVENT_NOTE >= 0 and $EVENT_VELOCITY >= 0)"; break;
        case StartCriteriaOnController:
            Append(note, "(in_range(%%CC[%d], %d, %d)", int(c.controller), int(c.cc_min), int(c.cc_max));
            note += close;
            break;
        case StartCriteriaOnKey:
            Append(note, "($keySelectRange_%d = 1", int(KeyRangeNumber(ranges, c)));
            note += close;
            break;
        case StartCriteriaCycleRoundRobin:
            Append(note, "($curIdxRoundRobin = %d", int(c.cycleClass));
            note += close;
            break;
        case StartCriteriaCycleRandom:
            // Numbers are handed out in the order the records are written, starting at 0. As
            // groups with a random record are never merged, each record gets its own number and
            // the total equals $numRandom.
            Append(note, "($curIdxRandom = %d", int(randomCounter++));
            note += close;
            break;
        case StartCriteriaSliceTrigger:
            // The values match those that SliceGroups puts into the event: 1000 is added to both
            // zone and slice, so zone 12 with slice 3 is tested as 1012 and 1003. Unless the
            // record is for the sequencer only, a real note passes as well.
            if (c.sequencerOnly != 0)
                Append(note, "(%%EVENT_PAR[1] = (%d + 1000) and %%EVENT_PAR[2] = (%d + 1000))", int(c.sliceZoneIdx),
                       int(c.sliceZoneSliceIdx));
            else
                Append(note, "($EVENT_NOTE >= 0 or (%%EVENT_PAR[1] = (%d + 1000) and %%EVENT_PAR[2] = (%d + 1000)))",
                       int(c.sliceZoneIdx), int(c.sliceZoneSliceIdx));
            break;
        }
        written = true;
        // The connector is written only when another used record follows, and it comes from the
        // current record. If the first record has nextCriteria 1, the second is unused and the
        // third is used, the first and third are joined by "and not".
        for (int j = i + 1; j < StartCriteriaCount; ++j) {
            if (!IsUsed(group.criteria[j]))
                continue;
            note += c.nextCriteria == 1 ? " and not ...\n" : c.nextCriteria == 2 ? " or ...\n" : " and ...\n";
            break;
        }
    }
    note += "))\n";
}

int32_t VolumeFactor(int32_t cc7MaxVolume)
{
    // The factor multiplies the controller value, whose top is 127. KSP engine parameters run from
    // 0 to 1000000, and 7874 * 127 = 999998 just reaches the top, while 3937 * 127 = 499999
    // reaches half. Any setting not listed, 0 included, uses 4956.
    switch (cc7MaxVolume) {
    case -12: return 3113;
    case -6: return 3937;
    case 6: return 6243;
    case 12: return 7874;
    default: return 4956;
    }
}

// Slot 5 plays the slices of each listed group as a chain of timed events, and slot 7 keeps the
// original note from starting the group itself. The referenceZone of these groups must be filled
// in, because it is written into the events.
void SliceGroups(Sections& out, const SystemScriptSettings& settings, const std::vector<int32_t>& sliceGroups)
{
    // The indices and counts are polyphonic, so each note keeps its own position while its
    // callback waits between slices. $stopSliceSeq is an ordinary variable shared by all notes,
    // which lets the controller callback stop the sequence.
    out.cInit += "\tdeclare polyphonic $groupIdx\n\tdeclare polyphonic $counter\n\tdeclare $eventID\n"
                 "\tdeclare $stopSliceSeq\n\tdeclare polyphonic $sliceIdx\n\tdeclare polyphonic $loopIdx\n"
                 "\tdeclare polyphonic $loopCount\n\tdeclare $loopValid\n";
    out.cNote += "\t$counter := 0\n\twhile($counter < num_elements(%GROUPS_AFFECTED))\n"
                 "\t\t$groupIdx := %GROUPS_AFFECTED[$counter]\n";
    for (int32_t g : sliceGroups) {
        Append(out.aNote, "\n\n\tdisallow_group(%d) {internal-trigger beatmachine group!}\n", int(g));
        Append(out.cNote, "\t\tif($groupIdx = %d)\n", int(g));
        out.cNote +=
            "\t\t\tif($sliceIdx > 0)\n\t\t\t\texit\n\t\t\tend if\n\t\t\t$sliceIdx := 0\n\t\t\t$loopIdx := 0\n"
            "\t\t\t$loopCount := -1\n"
            "\t\t\twhile($sliceIdx >= 0 and $sliceIdx < _num_slices($groupIdx) and $stopSliceSeq = 0)\n"
            "\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n\t\t\t\tif($loopCount < 0)\n"
            "\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n\t\t\t\tend if\n";
        // Loop slots without a valid start are passed over, up to index 7. The loop count is read
        // only while it is negative, so a count already running down is not overwritten on the
        // next slice.
        out.cNote += "\t\t\t\twhile($loopValid < 0 and $loopIdx < 7)\n\t\t\t\t\tinc($loopIdx)\n"
                     "\t\t\t\t\t$loopValid := _slice_idx_loop_start($groupIdx, $loopIdx)\n"
                     "\t\t\t\t\tif($loopCount < 0)\n\t\t\t\t\t\t$loopCount := _slice_loop_count($groupIdx, $loopIdx)\n"
                     "\t\t\t\t\tend if\n\t\t\t\tend while\n";
        // Note and velocity -1 tell the event apart from a played one, and parameters 1 and 2 name
        // zone and slice for the slice-trigger test in slot 7. The wait has the length of the
        // slice, so the next event starts as this one ends.
        Append(out.cNote,
               "\t\t\t\t$eventID := play_note(-1, -1, 0, _slice_length($groupIdx, $sliceIdx))\n"
               "\t\t\t\tset_event_par($eventID, 1, 1000 + %d)\n\t\t\t\tset_event_par($eventID, 2, 1000 + $sliceIdx)\n"
               "\t\t\t\twait(_slice_length($groupIdx, $sliceIdx))\n\t\t\t\tinc($sliceIdx)\n"
               "\t\t\t\tif($loopValid >= 0 and ...\n"
               "\t\t\t\t\t\t\t\t$sliceIdx >= _slice_idx_loop_end($groupIdx, $loopIdx) and ...\n"
               "\t\t\t\t\t\t\t\t$sliceIdx <= _num_slices($groupIdx))\n"
               "\t\t\t\t\t$sliceIdx := _slice_idx_loop_start($groupIdx, $loopIdx)\n",
               int(settings.groups[std::size_t(g)].referenceZone));
        // Each jump back lowers a positive count. With a count of 2 the first jump leaves 1 and
        // the second 0, which moves on to the next loop and sets -1 so that its count is read
        // afresh. A count of 0 is never lowered, so that loop repeats until the sequence is
        // stopped.
        out.cNote += "\t\t\t\t\tif($loopCount > 0)\n\t\t\t\t\t\tdec($loopCount)\n\t\t\t\t\t\tif($loopCount = 0)\n"
                     "\t\t\t\t\t\t\tinc($loopIdx)\n\t\t\t\t\t\t\t$loopCount := -1\n\t\t\t\t\t\tend if\n"
                     "\t\t\t\t\tend if\n\t\t\t\tend if\n\t\t\tend while\n\t\t\t$stopSliceSeq := 0\n";
        // The waiting note callback sees this value when it resumes: it increments -1000 to -999,
        // which fails the test for $sliceIdx >= 0 and ends the sequence.
        out.cRelease += "\t$sliceIdx := -1000\n";
        out.cNote += "\t\tend if\n";
    }
    out.cNote += "\t\tinc($counter)\n\tend while\n";
}

// A callback's header, the section and its end, when the section holds
// anything.
void Join(std::string& source, const char* header, const std::string& section)
{
    // An empty section gets no callback at all. Slot 6 therefore stays empty without
    // release-trigger groups, while slot 7 always has a note callback, because the heading of the
    // criteria section is written in every case.
    if (section.empty())
        return;
    source += header;
    source += section;
    source += "end on\n\n\n";
}

} // namespace

// Works from the settings alone and changes nothing else. One pass over the groups gathers the
// lists and counts that the declarations need, and a second writes the conditions. Group numbers
// in the scripts are positions in settings.groups, so that order must match the instrument's.
SystemScriptSources GenerateSystemScriptSources(const SystemScriptSettings& settings)
{
    Sections out;
    std::vector<int32_t> triggered, monophonic, sliceGroups;
    std::vector<KeyRange> ranges;
    // The round-robin counter runs over 0 .. the largest class; it is
    // declared whenever a round-robin record exists. A class it can never
    // take (negative, or too large to count one past) leaves its group
    // silent without stretching the cycle of the others.
    bool roundRobin = false;
    int32_t roundRobinClasses = 0;
    int32_t randomCriteria = 0;
    for (std::size_t g = 0; g < settings.groups.size(); ++g) {
        const SystemScriptGroup& group = settings.groups[g];
        if (group.releaseTrigger) {
            triggered.push_back(int32_t(g));
            if (group.releaseTriggerNoteMonophonic)
                monophonic.push_back(int32_t(g));
        }
        if (group.playsSlices)
            sliceGroups.push_back(int32_t(g));
        for (const StartCriteria& c : group.criteria) {
            if (c.mode == StartCriteriaOnKey &&
                std::find(ranges.begin(), ranges.end(), KeyRange{c.key_min, c.key_max}) == ranges.end())
                ranges.emplace_back(c.key_min, c.key_max);
            else if (c.mode == StartCriteriaCycleRoundRobin) {
                roundRobin = true;
                if (c.cycleClass >= 0 && c.cycleClass < std::numeric_limits<int32_t>::max())
                    roundRobinClasses = std::max(roundRobinClasses, c.cycleClass + 1);
            }
            else if (c.mode == StartCriteriaCycleRandom)
                ++randomCriteria;
        }
    }
    const bool slices = !sliceGroups.empty();

    // The condition drops the pedal blocks of slot 5 when the script is compiled. It must stand
    // ahead of the code that depends on it.
    if (settings.cc64Mode > 2)
        out.cInit += "SET_CONDITION(NO_SYS_SCRIPT_PEDAL)\n\n";
    // While the pedal is down the release is ignored, so the note sounds on, and its mark lets the
    // controller callback end it when the pedal comes up. The exit also skips the line SliceGroups
    // appends later, so a held pedal keeps a slice sequence running.
    out.cRelease += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n\tset_event_mark($EVENT_ID, $MARK_28)\n"
                    "\tif(%CC[64] >= 64)\n\t\tignore_event($EVENT_ID)\n\t\texit\n\tend if\nEND_USE_CODE\n";
    out.cController += "\n\t{damping pedal:}\n";
    out.cController += "USE_CODE_IF_NOT(NO_SYS_SCRIPT_PEDAL)\n\tif(%CC_TOUCHED[64] > 0 and %CC[64] < 64)\n"
                       "\t\tnote_off(by_marks($MARK_28))\n";
    if (slices)
        out.cController += "\t\t$stopSliceSeq := 1\n";
    out.cController += "\tend if\nEND_USE_CODE\n";

    int32_t section = 1;
    if (!triggered.empty()) {
        ReleaseTriggering(out, triggered, monophonic);
        section = 2;
    }
    if (!ranges.empty())
        KeySelect(out, ranges, settings.defaultKeyKeySwitch, section);
    Append(out.aNote, "\n\t{%d. check group start criteria:}\n", int(section));
    if (roundRobin) {
        // At least 1 is declared, so the "mod" never divides by zero when no class is usable.
        // Classes 0 and 2 give 3, and the counter runs 0, 1, 2. It starts at -1 and is raised
        // before use, so the first note gets class 0.
        Append(out.aInit, "\tdeclare const $numRoundRobin := %d\n", int(std::max(roundRobinClasses, 1)));
        out.aInit += "\tdeclare $curIdxRoundRobin := -1\n";
        out.aNote += "\tinc($curIdxRoundRobin)\n\t$curIdxRoundRobin := $curIdxRoundRobin mod $numRoundRobin\n";
    }
    if (randomCriteria >= 1) {
        Append(out.aInit, "\tdeclare const $numRandom := %d\n", int(randomCriteria));
        out.aInit += "\tdeclare $curIdxRandom\n";
        out.aNote += "\t$curIdxRandom := random(0, $numRandom - 1)\n";
    }

    // Groups with equal criteria share one generated condition, and this marks those already
    // written. Groups without criteria need no condition unless slices are played, when they too
    // must refuse slice events.
    std::vector<bool> handled(settings.groups.size(), false);
    int32_t randomCounter = 0;
    for (std::size_t g = 0; g < settings.groups.size(); ++g) {
        if (handled[g] || (UsesNoCriteria(settings.groups[g]) && !slices))
            continue;
        GroupCondition(out.aNote, settings, g, ranges, slices, randomCounter);
        handled[g] = true;
        Append(out.aNote, "\t\t\tdisallow_group(%d)\n", int(g));
        for (std::size_t h = 0; h < settings.groups.size(); ++h)
            if (!handled[h] && SameCriteria(settings.groups[g], settings.groups[h])) {
                handled[h] = true;
                Append(out.aNote, "\t\t\tdisallow_group(%d)\n", int(h));
            }
        out.aNote += "\tend if\n";
    }

    if (settings.useStdCC_7_10)
        Append(out.aController,
               "\t{use std. CC7 / CC10 controllers for volume and pan:}\n\tselect($CC_NUM)\n\t\tcase 7\n"
               "\t\t\t_set_engine_par($ENGINE_PAR_VOLUME, %%CC[7] * %d, -1, -1, -1)\n\t\tcase 10\n"
               "\t\t\t_set_engine_par($ENGINE_PAR_PAN, %%CC[10] * 7874, -1, -1, -1)\n\tend select\n",
               int(VolumeFactor(settings.cc7MaxVolume)));
    // Controller 120 fades everything out over 10000 microseconds and then releases it, while 123
    // only releases the notes and lets their release phase sound.
    if (settings.useStdCC_120_123)
        out.aController += "\t{use std. CC120 / CC123 controllers for all notes / sounds off:}\n\tselect($CC_NUM)\n"
                           "\t\tcase 120\n\t\t\tfade_out($ALL_EVENTS,10000,1)\n\t\t\tnote_off($ALL_EVENTS)\n"
                           "\t\tcase 123\n\t\t\tnote_off($ALL_EVENTS)\n\tend select\n";
    if (slices)
        SliceGroups(out, settings, sliceGroups);
    // The sign goes into the operator, so -5 gives "$EVENT_NOTE - 5". With a transposition of 0
    // nothing is added, and without slices slot 5 then has no note callback.
    if (settings.transpose > 0)
        Append(out.cNote, "\n\tchange_note($EVENT_ID, $EVENT_NOTE + %d)\n\n", int(settings.transpose));
    else if (settings.transpose < 0)
        Append(out.cNote, "\n\tchange_note($EVENT_ID, $EVENT_NOTE - %d)\n\n", int(-settings.transpose));

    SystemScriptSources sources;
    Join(sources.slot7, "on init\n", out.aInit);
    Join(sources.slot7, "on note\n", out.aNote);
    Join(sources.slot7, "on controller\n", out.aController);
    Join(sources.slot6, "on init\n", out.bInit);
    Join(sources.slot6, "on note\n", out.bNote);
    Join(sources.slot6, "on release\n", out.bRelease);
    Join(sources.slot5, "on init\n", out.cInit);
    Join(sources.slot5, "on note\n", out.cNote);
    Join(sources.slot5, "on controller\n", out.cController);
    Join(sources.slot5, "on release\n", out.cRelease);
    return sources;
}

// Does nothing when the address holds no instrument. The scripts are a snapshot of the settings,
// so this has to run again after a change to any setting copied here.
void Engine::BuildSystemScripts(int32_t address)
{
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    SystemScriptSettings settings;
    settings.transpose = instrument->transpose;
    settings.defaultKeyKeySwitch = instrument->defaultKeyKeySwitch;
    settings.cc64Mode = instrument->cc64Mode;
    settings.useStdCC_7_10 = instrument->useStdCC_7_10 != 0;
    settings.useStdCC_120_123 = instrument->useStdCC_120_123 != 0;
    settings.cc7MaxVolume = instrument->cc7MaxVolume;
    settings.groups.reserve(instrument->groups.size());
    for (std::size_t g = 0; g < instrument->groups.size(); ++g) {
        const Group& group = *instrument->groups[g];
        SystemScriptGroup& entry = settings.groups.emplace_back();
        entry.releaseTrigger = group.releaseTrigger != 0;
        entry.releaseTriggerNoteMonophonic = group.releaseTriggerNoteMonophonic != 0;
        // Groups with auto-play are left out, as the script would otherwise play their slices a
        // second time.
        entry.playsSlices = group.playbackMode.type == PlaybackSliceMachine && group.playbackMode.sliceAutoPlay == 0;
        std::copy(std::begin(group.startCriteria), std::end(group.startCriteria), std::begin(entry.criteria));
        // The zone is looked up just for groups whose slices the script plays, as only their slice
        // events carry it.
        entry.referenceZone = entry.playsSlices ? FindReferenceZone(address, int32_t(g)) : -1;
    }
    const SystemScriptSources sources = GenerateSystemScriptSources(settings);
    const std::string* texts[] = {&sources.slot5, &sources.slot6, &sources.slot7};
    // All three slots are written even when a text is empty, so a script from earlier settings
    // does not stay behind. The array order must follow the slot numbers 5, 6 and 7.
    for (int32_t i = 0; i < 3; ++i) {
        ScriptSlot& slot = instrument->scriptSlots[FirstSystemScriptSlot + i];
        slot.sourceText = String(texts[i]->c_str());
        slot.restart = true;
    }
}
