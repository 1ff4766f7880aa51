// A new user edits a zone's loop and sample start in the wave editor, under
// Xvfb, with a copy of the build's installation folder and a fresh settings
// folder, on a state whose slot 0 holds the default instrument with one
// zone on a copy of one of Debian's alsa-utils WAV files, its loop editor
// open: xdotool opens slot 0's editor, makes the zone current in the
// mapping editor, right-drags in the waveform from x 100 to 300, drags the
// sample start's flag 50 pixels right and closes the editor. The saved
// state holds loop 0 over the dragged pixels and the later sample start,
// both at the zoom that fits the whole sample. Then slicing: "Active"
// pressed and its question answered Yes leaves the zone sliced and its
// group in the beat machine mode.
#include "tests/host/EditorSession.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Python printing the first zone's sample start, then loop 0's start and
// length as the chunk's XML holds them.
const std::string ZonePython = R"py(
zone = xml[xml.index(b'<V2_Zone '):]
def value(text, name):
    found = re.search(rb'<V name="' + name + rb'" value="([^"]*)"/>', text)
    return found.group(1).decode() if found else 'none'
loops = zone[zone.index(b'<Loop'):] if b'<Loop' in zone else b''
print(value(zone, b'sampleStart'), value(loops, b'loopStart'), value(loops, b'loopLength'))
)py";

// Python printing whether a group plays in the beat machine mode, then the
// number of slices the chunk's XML holds.
const std::string SlicingPython = R"py(
print(b'value="slice_machine"' in xml, xml.count(b'<Slice index='))
)py";

// One zone on a copy of an alsa-utils WAV in slot 0's default instrument,
// its loop editor open, in a state saved by vhost; the session's folder
// and the copy's frame count.
struct WaveSession {
    std::string folder;
    int frames = 0;
};

WaveSession PrepareWaveState(const std::string& name)
{
    WaveSession session;
    session.folder = TestFolder(name);
    const std::string& folder = session.folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/settings");
    CopyInstallation(folder);

    // A copy at the engine's rate, so that the file's frames are the ones
    // the editor shows.
    RunCommand("sox /usr/share/sounds/alsa/Front_Center.wav -r 44100 '" + folder + "/take.wav'");
    session.frames =
        std::stoi(RunPython("import wave\nprint(wave.open('" + folder + "/take.wav').getnframes())\n"));
    if (std::system(("'" VANTREL_WAVE_ZONE_MULTI_PATH "' '" + folder + "/take.wav' '" + folder + "/start.vqm'")
                        .c_str()) != 0)
        return {};
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=60, velocity=0, time=120))\n"
              "song.save('" + folder + "/note.mid')\n");
    if (std::system(("'" + HostProgram() + "' --quiet --multi '" + folder + "/start.vqm' --save-state '" + folder +
                     "/wave.chunk' '" + folder + "/note.mid' '" + folder + "/note.wav'")
                        .c_str()) != 0)
        return {};
    return session;
}

// Where the edit view of the editor stands in the host window.
struct EditView {
    int left, top;
};

// Opens slot 0's editor and makes the zone current again through the
// mapping editor (opening the editor selects its header, which leaves no
// zone current), so that the loop editor shows it.
EditView OpenLoopEditor(const std::string& display, unsigned long host)
{
    // The rack column is the window's right 664 pixels below the header
    // strip; the edit view stands 7 pixels in and 37 down, the loop editor
    // alone below its top rows.
    const auto [left, top] = OpenSlotZeroEditor(display, host);
    const auto [mapX, mapY] = Centre("inst_edit.form", 1, left, top);
    ClickAt(display, host, mapX, mapY);
    const std::vector<int> mapArea = FormControlRect("map_editor.form", 60);
    const int mapTop = top + FormControlRect("inst_edit.form", 18)[1];
    ClickAt(display, host, left + (mapArea[0] + mapArea[2]) / 2, mapTop + (mapArea[1] + mapArea[3]) / 2);
    ClickAt(display, host, mapX, mapY);
    return {left, top};
}

// The waveform's top left corner below its ruler.
std::pair<int, int> WaveOrigin(const EditView& view)
{
    const std::vector<int> panel = FormControlRect("inst_edit.form", 23);
    const std::vector<int> wave = FormControlRect("sample_editor.form", 66);
    const std::vector<int> ruler = FormControlRect("wave_form.form", 14);
    return {view.left + panel[0] + wave[0], view.top + panel[1] + wave[1] + ruler[3]};
}

// Frames to a pixel when the whole sample fits the view (the waveform less
// its vertical bar).
int FramesPerPixel(int frames)
{
    const std::vector<int> wave = FormControlRect("sample_editor.form", 66);
    return frames / ((wave[2] - wave[0]) - 15) + 1;
}

} // namespace

TEST(VhostWaveEditor, TheLoopDrawnAndTheStartDraggedReachTheState)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const WaveSession session = PrepareWaveState("vhost_wave_editor");
    ASSERT_GT(session.frames, 10000);
    const std::string& folder = session.folder;
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/wave.chunk") + ZonePython), "0 none none\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/wave.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);
    const auto [waveLeft, waveTop] = WaveOrigin(OpenLoopEditor(display, host));
    DragTo(display, host, waveLeft + 100, waveTop + 100, waveLeft + 300, waveTop + 100, 3);
    // The sample start's flag hangs from the top of the wave at the start.
    DragTo(display, host, waveLeft + 4, waveTop + 4, waveLeft + 54, waveTop + 4);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const int perPixel = FramesPerPixel(session.frames);
    std::ostringstream expected;
    expected << 50 * perPixel << " " << 100 * perPixel << " " << 200 * perPixel << "\n";
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + ZonePython), expected.str());
}

// A new user moves the sample start, then presses "Active" in the loop
// editor and answers the question with Return (its default, Yes): the
// saved state holds the later start, the zone's slices and its group in
// the beat machine mode. (Slicing moves a loop's ends onto slices, so the
// drawn loop of the test above is left out here.)
TEST(VhostWaveEditor, ActiveAnsweredYesSlicesTheZoneAndPutsItsGroupInTheBeatMachine)
{
    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    const WaveSession session = PrepareWaveState("vhost_wave_slicing");
    ASSERT_GT(session.frames, 10000);
    const std::string& folder = session.folder;
    ASSERT_EQ(RunPython(ChunkXmlPython(folder + "/wave.chunk") + SlicingPython), "False 0\n");

    EditorRun run(display,
                  {"--install-dir", folder + "/install", "--settings-dir", folder + "/settings", "--state",
                   folder + "/wave.chunk", "--save-state", folder + "/out.chunk"},
                  folder + "/out.errors");
    const unsigned long host = FindEditorWindow(display, run);
    ASSERT_NE(host, 0u);
    const EditView view = OpenLoopEditor(display, host);
    const auto [waveLeft, waveTop] = WaveOrigin(view);
    DragTo(display, host, waveLeft + 4, waveTop + 4, waveLeft + 54, waveTop + 4);

    const std::vector<int> panel = FormControlRect("inst_edit.form", 23);
    const std::vector<int> loopForm = FormControlRect("sample_editor.form", 1);
    const auto [activeX, activeY] =
        Centre("loop_sub.form", 109, view.left + panel[0] + loopForm[0], view.top + panel[1] + loopForm[1]);
    ClickAt(display, host, activeX, activeY);
    const unsigned long boxWindow = FindWindow(display, run.Pid(), "^Vantrel2$");
    ASSERT_NE(boxWindow, 0u) << "the question is shown";
    // The box takes the keys as it shows, with the pointer still on the
    // editor: once it has answered a ping it has them, and Return presses
    // its default button.
    ASSERT_EQ(PingWindow(display, boxWindow), Ping::Answered) << "the box hangs";
    RunCommand("DISPLAY=" + display + " xdotool key Return");
    ASSERT_TRUE(WindowGone(display, run.Pid(), "^Vantrel2$")) << "Return left the question up";
    // The answer's slicing shown.
    SettleView(display, host);

    SendCloseRequest(display, host);
    ASSERT_EQ(run.Wait(HangCeiling), 0) << ReadBytes(folder + "/out.errors");
    const std::string sliced = RunPython(ChunkXmlPython(folder + "/out.chunk") + SlicingPython);
    EXPECT_EQ(sliced.substr(0, 5), "True ") << sliced;
    EXPECT_GT(std::atoi(sliced.c_str() + 5), 1) << sliced;
    std::ostringstream start;
    start << 50 * FramesPerPixel(session.frames) << " none none\n";
    EXPECT_EQ(RunPython(ChunkXmlPython(folder + "/out.chunk") + ZonePython), start.str());
}
