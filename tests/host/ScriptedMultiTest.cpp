// A multi with instrument and multi scripts as an installation's default
// multi: vhost compiles and runs its scripts, a saved state carries every
// persistent value, and a restored state gives them all back.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace scripted_multi_test {

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The persistent entries of a saved multi, one line each: the script's
// place (instrument or multi, slot) and its entry; a state chunk holds the
// patch at byte 56.
const char* const Entries = "import sys, zlib, xml.etree.ElementTree as ET\n"
                            "def entries(path, offset):\n"
                            "    data = open(path, 'rb').read()[offset + 170:]\n"
                            "    root = ET.fromstring(zlib.decompressobj().decompress(data))\n"
                            "    lines = []\n"
                            "    for owner in root.iter():\n"
                            "        scripts = owner.find('Scripts')\n"
                            "        for script in scripts if scripts is not None else []:\n"
                            "            for v in script.iter('V'):\n"
                            "                if v.get('name').startswith('persistent_var_'):\n"
                            "                    lines.append('%s %s: %s %s' % (owner.tag, script.get('index'),\n"
                            "                                 v.get('name')[15:], v.get('value')))\n"
                            "    return sorted(lines)\n";

TEST(ScriptedMulti, TheScriptsRunAndAStateKeepsAndRestoresEveryPersistentValue)
{
    const std::string folder = TestFolder("scripted_multi");
    std::filesystem::remove_all(folder);
    const std::string install = folder + "/install";
    std::filesystem::create_directories(install + "/default");
    const std::string multi = install + "/default/vantrel_def.vqm";
    ASSERT_EQ(Shell("'" VANTREL_SCRIPTED_MULTI_PATH "' '" + multi + "'"), 0);
    // Four notes; a song of silence for the restored state.
    RunPython("import mido\n"
              "for name, keys in (('notes', [60, 62, 64, 65]), ('silence', [])):\n"
              "    song = mido.MidiFile(ticks_per_beat=480)\n"
              "    track = mido.MidiTrack(); song.tracks.append(track)\n"
              "    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "    for key in keys:\n"
              "        track.append(mido.Message('note_on', note=key, velocity=100, time=0))\n"
              "        track.append(mido.Message('note_off', note=key, velocity=0, time=240))\n"
              "    track.append(mido.MetaMessage('end_of_track', time=480))\n"
              "    song.save('" + folder + "/' + name + '.mid')\n");
    const std::string host = "'" + HostProgram() + "' --quiet --install-dir '" + install + "' ";
    ASSERT_EQ(Shell(host + "--save-state '" + folder + "/first.state' '" + folder + "/notes.mid' '" + folder +
                  "/first.wav'"),
              0);
    ASSERT_EQ(Shell(host + "--state '" + folder + "/first.state' --save-state '" + folder + "/second.state' '" +
                  folder + "/silence.mid' '" + folder + "/second.wav'"),
              0);

    // Every value the multi carried is in the first state, as it was, but
    // for what the callbacks changed once they run: each start counts itself
    // and each note its own. The restored state gives the same values
    // again, but for the start that restoring makes.
    const std::string report = RunPython(
        std::string(Entries) +
        "saved = entries('" + multi + "', 0)\n"
        "first = entries('" + folder + "/first.state', 56)\n"
        "second = entries('" + folder + "/second.state', 56)\n"
        "def value(lines, name):\n"
        "    found = [int(l.split(' ')[-1]) for l in lines if l.split(': ')[1].split(' ')[0] == name]\n"
        "    return found[0] if found else None\n"
        "def rest(lines):\n"
        "    return [l for l in lines if l.split(': ')[1].split(' ')[0] not in ('$starts', '$notes')]\n"
        "bad = []\n"
        "if len(saved) < 10: bad.append('the multi carries %d entries' % len(saved))\n"
        "if rest(first) != rest(saved): bad.append('first state %s, multi %s' % (rest(first), rest(saved)))\n"
        "if rest(second) != rest(first): bad.append('restored %s, saved %s' % (rest(second), rest(first)))\n"
        "counts = [value(lines, name) for lines in (saved, first, second) for name in ('$starts', '$notes')]\n"
        "if None in counts:\n"
        "    bad.append('counts missing: %s' % counts)\n"
        "else:\n"
        "    starts, notes = counts[2] - counts[0], counts[3] - counts[1]\n"
        "    if starts != 1 or notes != 4:\n"
        "        bad.append('%d starts, %d notes counted' % (starts, notes))\n"
        "    if counts[5] != counts[3]: bad.append('the note count was not restored')\n"
        "    if counts[4] != counts[2] + starts: bad.append('the starts were not restored')\n"
        "print('; '.join(bad) if bad else 'ok')\n");
    EXPECT_EQ(report, "ok\n");
    std::filesystem::remove_all(folder);
}

} // namespace scripted_multi_test
