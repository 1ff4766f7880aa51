#pragma once
// What the tests that drive vhost's editor under Xvfb share: the editor
// started beside the test, the window manager's close request, a control's
// place in a form source, clicks with xdotool and the XML of a saved state.

#include "tests/support/HangCeiling.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// vhost --editor started beside the test, on a display or without one.
class EditorRun {
public:
    EditorRun(const std::string& display, const std::vector<std::string>& arguments, const std::string& errors,
              const std::vector<std::string>& environment = {});
    ~EditorRun();

    pid_t Pid() const { return pid_; }
    // The exit status, or -1 when it has not ended within the time.
    int Wait(std::chrono::seconds limit);

private:
    pid_t pid_ = -1;
};

// What a window manager sends when the user presses the close button.
void SendCloseRequest(const std::string& display, unsigned long window);

// The rectangle (left, top, right, bottom) of a control of a form source.
std::vector<int> FormControlRect(const std::string& form, int id);

// Python that leaves in `xml` the patch XML of a saved state chunk: what
// follows the chunk's header and the patch header, inflated by zlib.
std::string ChunkXmlPython(const std::string& chunk);

// The editor's client width, from the host's window.
int WindowWidth(const std::string& display, unsigned long window);

// Waits until the editor has taken what was sent to it, ticked once after
// and drawn (its answer to a window manager's ping sent to the plug-in's
// view, the first child of the host's window or of a dialog), with a
// ceiling only a hang reaches: what tests wait on between the steps of a
// user's input.
void SettleView(const std::string& display, unsigned long host);

// Waits as SettleView does for what was sent to the host's window itself
// (keys and wheel turns sent to it, which the host hands to the plug-in),
// and then for the editor.
void SettleHost(const std::string& display, unsigned long host);

// A click, once the editor has taken it and drawn what it changed.
void ClickAt(const std::string& display, unsigned long window, int x, int y);

// The centre of a control of a form source, the form standing at (left,
// top) of the window.
std::pair<int, int> Centre(const std::string& form, int id, int left, int top);

// The edit view's top-left corner in the editor's window: the rack column
// is the window's right 664 pixels below the header strip's 51 rows, and
// its list (in edit mode the edit view) stands 7 pixels in and 37 down.
struct ViewPlace {
    int left = 0, top = 0;
};

// Clicks the edit switch of slot 0's header, the list's first row, once the
// editor has shown the edit view in its place.
ViewPlace OpenSlotZeroEditor(const std::string& display, unsigned long window);

// A press of the button at (x, y), the mouse moved to (toX, toY) in steps,
// each taken by a tick of its own, and the release there.
void DragTo(const std::string& display, unsigned long window, int x, int y, int toX, int toY, int button = 1);

// xdotool on the display, ended once a hang's ceiling has passed.
std::string Xdotool(const std::string& display);

// A window of the process whose name matches, once it is shown; 0 when none
// came.
unsigned long FindWindow(const std::string& display, pid_t pid, const std::string& name);

// Waits until no window of the process matches the name; false when one
// is still there once a hang's ceiling has passed.
bool WindowGone(const std::string& display, pid_t pid, const std::string& name);

// The editor's window of the run, once it shows and vhost's loop and the
// editor's run (the state restored); 0 when none came.
unsigned long FindEditorWindow(const std::string& display, const EditorRun& run);

// The settings file of a fresh settings folder that names the folder (a
// native path ending in '/') as the Files tab's quick jump 1, the place the
// tab shows when the editor opens.
void WriteFilesQuickJump(const std::string& settingsDir, const std::string& folder);

// The y of the middle of the Files tab's first file row (the one below
// ".."), once the tab lists its folder; -1 when it never did. The list's
// header and rows are FileRowHeight pixels high (the line step of its row
// font), the files in byte order. `shot` is a scratch file.
constexpr int FileRowHeight = 17;
int WaitForFileRows(const std::string& display, unsigned long window, const std::string& shot);

// A drag as a hand makes it: a press at (x, y), the mouse moved to
// (toX, toY) a few pixels at a time, held there for a few of the editor's
// ticks, and released.
void DragInSmallSteps(const std::string& display, unsigned long window, int x, int y, int toX, int toY);

// A copy of the build's installation folder (the default multi and its
// samples) as the folder's "install", for an editor run of its own.
void CopyInstallation(const std::string& folder);

// The folder's "start.vqm" made a state chunk, "start.chunk", by a render of
// one note ("note.mid" into "note.wav"): the start of an editor run. The
// render's exit status.
int SaveStartState(const std::string& folder);
