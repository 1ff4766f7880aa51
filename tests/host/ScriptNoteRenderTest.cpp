// Note callbacks and a multi script's midi_in measured in vhost's renders:
// an installation whose default multi holds two sine instruments and the
// script under test renders a song written by mido, and the render is held
// against the render of a song that mido changed the way the script should
// (transposed, thinned, echoed, shortened, moved to another channel), or
// against the plain render by the law of the change (volume, tune, pan,
// fade). One python process runs each test: it writes the songs and the
// scripts, has vsines and vhost render them, and measures.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace script_note_render_test {

// The songs and the renderer, in python: one MIDI tick is one frame at
// 44100 Hz, so every event lands on the frame it names. The notes are
// (key, velocity, on frame, off frame) on channel 1, one at a time.
const char* const Rig = R"(
import math, os, subprocess
import numpy as np, soundfile as sf, mido
RATE = 44100
NOTES = [(60, 100, 2205, 13230), (64, 30, 15000, 25000), (67, 90, 27000, 40000), (55, 20, 42000, 52000)]
END = 66150
def ticks(us):
    return math.trunc(us * 0.000001 * 1024 * RATE)
def song(name, notes, channel=0, off_velocity=64):
    events = []
    for key, velocity, on, off in notes:
        events.append((on, 1, mido.Message('note_on', channel=channel, note=key, velocity=velocity)))
        events.append((off, 0, mido.Message('note_off', channel=channel, note=key, velocity=off_velocity)))
    events.sort(key=lambda e: (e[0], e[1]))
    f = mido.MidiFile(ticks_per_beat=22050)
    track = mido.MidiTrack(); f.tracks.append(track)
    track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    now = 0
    for at, _, message in events:
        track.append(message.copy(time=at - now)); now = at
    # Every song lasts as long, so that renders of the same sound match.
    track.append(mido.MetaMessage('end_of_track', time=END - now))
    path = os.path.join(FOLDER, name + '.mid')
    f.save(path)
    return path
def render_all(jobs):
    # jobs: name -> (song, instrument script, multi script); the renders run
    # side by side.
    def run_all(commands):
        for process in [subprocess.Popen(c) for c in commands]:
            if process.wait() != 0: raise RuntimeError('failed: %s' % process.args)
    makes, hosts = [], []
    for name, (song_path, instrument_script, multi_script) in jobs.items():
        install = os.path.join(FOLDER, name)
        os.makedirs(os.path.join(install, 'default'))
        scripts = []
        for i, text in enumerate((instrument_script, multi_script)):
            path = '-'
            if text:
                path = os.path.join(install, 'script%d.txt' % i)
                open(path, 'w').write(text)
            scripts.append(path)
        makes.append([SINES, os.path.join(install, 'default', 'vantrel_def.vqm')] + scripts)
        hosts.append([HOST, '--quiet', '--install-dir', install, song_path, os.path.join(install, 'out.wav')])
    run_all(makes)
    run_all(hosts)
    return {name: sf.read(os.path.join(FOLDER, name, 'out.wav'), dtype='float32')[0] for name in jobs}
bad = []
def same(what, a, b):
    if a.shape != b.shape:
        bad.append('%s: %s frames, %s expected' % (what, a.shape, b.shape))
    elif not np.array_equal(a, b):
        d = np.argwhere(a != b)[0]
        bad.append('%s: first difference at frame %d: %r, %r expected' % (what, d[0], a[tuple(d)], b[tuple(d)]))
def on_note(body):
    return 'on note\n' + body + '\nend on\n'
)";

std::string Program(const std::string& folder, const std::string& body)
{
    return std::string("FOLDER = '") + folder + "'\nSINES = '" VANTREL_SCRIPTED_SINES_PATH "'\nHOST = '" +
           HostProgram() + "'\n" + Rig + body + "print('; '.join(bad) if bad else 'ok')\n";
}

// Runs one test's python in a folder of its own; answers what it found.
std::string Measure(const std::string& name, const std::string& body)
{
    const std::string folder = TestFolder(name);
    const std::string report = RunPython(Program(folder, body));
    std::filesystem::remove_all(folder);
    return report;
}

TEST(ScriptNoteRender, ChangeNoteAndIgnoreEventSoundAsTheChangedSongs)
{
    EXPECT_EQ("ok\n", Measure("script_render_changed", R"(
base = song('base', NOTES)
r = render_all({
    'transpose': (base, on_note('change_note($EVENT_ID, $EVENT_NOTE + 12)'), ''),
    'transposed': (song('transposed', [(k + 12, v, a, b) for k, v, a, b in NOTES]), '', ''),
    'ignore': (base, on_note('if ($EVENT_VELOCITY < 40)\nignore_event($EVENT_ID)\nend if'), ''),
    'thinned': (song('thinned', [n for n in NOTES if n[1] >= 40]), '', ''),
})
if np.max(np.abs(r['transposed'])) < 0.1: bad.append('the song is silent')
same('change_note(+12)', r['transpose'], r['transposed'])
same('ignore_event below velocity 40', r['ignore'], r['thinned'])
)"));
}

// An echo an octave up after a wait, of a duration: each copy starts and
// ends at the frames of the tick laws. note_off after a wait ends the note
// there.
TEST(ScriptNoteRender, AnEchoAndAnEarlyNoteOffSoundAtTheFramesOfTheTickLaws)
{
    EXPECT_EQ("ok\n", Measure("script_render_tick_laws", R"(
base = song('base', NOTES)
W, D, OFF = 250000, 100000, 100000
copies = [(k + 12, v, (a * 1024 + ticks(W)) // 1024, (a * 1024 + ticks(W) + max(ticks(D) - 1, 1)) // 1024)
          for k, v, a, b in NOTES]
r = render_all({
    'echo': (base, on_note('wait(%d)\nplay_note($EVENT_NOTE + 12, $EVENT_VELOCITY, 0, %d)' % (W, D)), ''),
    'echoed': (song('echoed', NOTES + copies, off_velocity=0), '', ''),
    'note_off': (base, on_note('wait(%d)\nnote_off($EVENT_ID)' % OFF), ''),
    'shortened': (song('shortened', [(k, v, a, (a * 1024 + ticks(OFF)) // 1024) for k, v, a, b in NOTES],
                       off_velocity=100), '', ''),
})
same('play_note echo after wait', r['echo'], r['echoed'])
same('note_off after wait', r['note_off'], r['shortened'])
)"));
}

// change_vol of -6000 halves the amplitude; change_tune of 1200000 doubles
// each note's frequency.
TEST(ScriptNoteRender, VolumeAndTuneChangesFollowTheirLaws)
{
    EXPECT_EQ("ok\n", Measure("script_render_volume_tune", R"(
base = song('base', NOTES)
r = render_all({
    'plain': (base, '', ''),
    'volume': (base, on_note('change_vol($EVENT_ID, -6000, 0)'), ''),
    'tune': (base, on_note('change_tune($EVENT_ID, 1200000, 0)'), ''),
})
plain, half, tuned = r['plain'], r['volume'], r['tune']
if np.max(np.abs(plain)) < 0.1: bad.append('the song is silent')
if half.shape != plain.shape or np.max(np.abs(half - 0.5 * plain)) > 1e-6:
    bad.append('change_vol -6000 is not half the amplitude')
for key, v, a, b in NOTES:
    part = tuned[a + 2205:b - 441, 0]
    spectrum = np.abs(np.fft.rfft(part * np.hanning(len(part)), 1 << 20))
    hz = np.fft.rfftfreq(1 << 20, 1.0 / RATE)[np.argmax(spectrum)]
    want = 2 * 441.0 * 2 ** ((key - 69) / 12)
    if abs(hz / want - 1) > 0.002: bad.append('key %d tuned up sounds at %.2f Hz, not %.2f' % (key, hz, want))
)"));
}

// change_pan follows the balance law: left 1 - min(max(p, 0), 1), right
// min(max(p + 1, 0), 1) of the unpanned note.
TEST(ScriptNoteRender, PanChangesFollowTheBalanceLaw)
{
    EXPECT_EQ("ok\n", Measure("script_render_pan", R"(
base = song('base', NOTES)
PANS = (-1000, 500, 1000)
jobs = {'pan%d' % p: (base, on_note('change_pan($EVENT_ID, %d, 0)' % p), '') for p in PANS}
jobs['plain'] = (base, '', '')
r = render_all(jobs)
for p in PANS:
    x = p / 1000.0
    want = r['plain'] * np.array([1 - min(max(x, 0), 1), min(max(x + 1, 0), 1)], dtype=np.float32)
    if r['pan%d' % p].shape != want.shape or np.max(np.abs(r['pan%d' % p] - want)) > 1e-6:
        bad.append('change_pan %d does not follow the balance law' % p)
)"));
}

// fade_out after a wait: the note sounds while it fades and is silent once
// the fade's time is over, until the next note.
TEST(ScriptNoteRender, FadeOutEndsInSilenceAfterItsTime)
{
    EXPECT_EQ("ok\n", Measure("script_render_fade", R"(
W, F = 50000, 100000
faded = render_all({'fade': (song('base', NOTES), on_note('wait(%d)\nfade_out($EVENT_ID, %d, 1)' % (W, F)), '')})['fade']
for i, (key, v, a, b) in enumerate(NOTES):
    start = (a * 1024 + ticks(W)) // 1024
    end = start + round(F * 1e-6 * RATE)
    after = faded[end + 64:NOTES[i + 1][2] if i + 1 < len(NOTES) else len(faded)]
    if np.max(np.abs(faded[start:start + (end - start) // 2])) < 0.01:
        bad.append('key %d is silent while it fades' % key)
    if len(after) == 0 or np.max(np.abs(after)) != 0:
        bad.append('key %d sounds after its fade' % key)
)"));
}

// The multi script moves channel 1's notes to slot 1, whose sine sounds an
// octave higher, as if the song played them on channel 2.
TEST(ScriptNoteRender, AMultiScriptMovesAChannelsNotesToAnotherSlot)
{
    EXPECT_EQ("ok\n", Measure("script_render_midi_in", R"(
base = song('base', NOTES)
r = render_all({
    'plain': (base, '', ''),
    'moved': (song('moved', NOTES, channel=1), '', ''),
    'set_midi': (base, '', 'on midi_in\nif ($MIDI_CHANNEL = 0)\n'
                           'set_midi(1, $MIDI_COMMAND, $MIDI_BYTE_1, $MIDI_BYTE_2)\nignore_midi\nend if\nend on\n'),
    'redirect': (base, '', 'on midi_in\nif ($MIDI_CHANNEL = 0)\nredirect_midi($EVENT_ID, 1, 0)\nend if\nend on\n'),
})
if np.array_equal(r['moved'], r['plain']): bad.append('the two slots sound alike')
same('set_midi and ignore_midi', r['set_midi'], r['moved'])
same('redirect_midi', r['redirect'], r['moved'])
)"));
}

} // namespace script_note_render_test
