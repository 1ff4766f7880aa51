// Note callbacks and a multi script's midi_in measured in vhost's renders:
// an installation whose default multi holds two sine instruments and the
// script under test renders a song written by mido, and the render is held
// against the render of a song that mido changed the way the script should
// (transposed, thinned, echoed, shortened, moved to another channel), or
// against the plain render by the law of the change (volume, tune, pan,
// fade). One python process runs each test: it writes the songs and the
// scripts, has vsines and vhost render them, and measures.
#include "tests/host/ScriptRenderRig.h"

#include <gtest/gtest.h>

#include <string>

namespace script_note_render_test {

TEST(ScriptNoteRender, ChangeNoteAndIgnoreEventSoundAsTheChangedSongs)
{
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_changed", R"(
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
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_tick_laws", R"(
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
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_volume_tune", R"(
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
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_pan", R"(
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
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_fade", R"(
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
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_midi_in", R"(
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

// The multi script loads an instrument into the empty slot 3 on the worker
// and holds the notes of that slot's channel while it loads: the held note,
// on the song's first frame and never released, sounds from some later
// frame at the loaded instrument's pitch, and on to the song's end. Without
// the hold it would meet the empty slot and never sound. The host plays the
// song as live: a bounce would race through the song while the worker loads.
TEST(ScriptNoteRender, AMultiScriptHoldsALoadingSlotsNotesUntilItsLoad)
{
    EXPECT_EQ("ok\n", MeasureScriptRender("script_render_slot_load", R"(
END = 2 * RATE
load = 'on init\n_load_patch("%s", 3)\nend on\non midi_in\n_delay_event_for_loading_slots($EVENT_ID)\nend on\n'
path = os.path.join(FOLDER, 'load', 'default', 'octave.vqi')
x = render_all({'load': (song('held', [(69, 100, 0, None)], channel=2, end=END), '', load % path)},
               ('--paced', '--tail', '0'))['load']
sounding = np.flatnonzero(np.max(np.abs(x), axis=1) > 0)
if len(x) < END: bad.append('the render ends at %d, within the song' % len(x))
if len(sounding) == 0:
    bad.append('the held note never sounds')
else:
    onset = sounding[0]
    after = np.abs(x[onset:onset + (len(x) - onset) // 64 * 64, 0]).reshape(-1, 64)
    if np.min(np.max(after, axis=1)) == 0: bad.append('the note does not sound on from %d to the end' % onset)
    tail = x[-RATE // 4:]
    if tone(tail, hz_of(69, 57)) < 0.1 or tone(tail, hz_of(69, 69)) > 0.01:
        bad.append('the held note does not sound at the loaded instrument\'s pitch')
)"));
}

} // namespace script_note_render_test
