#pragma once
// What the tests that drive vhost's editor under Xvfb share: the editor
// started beside the test, the window manager's close request, a control's
// place in a form source, clicks with xdotool and the XML of a saved state.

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

// Clicks the edit switch of slot 0's header, the list's first row, and
// gives the editor's tick the time to show the edit view in its place.
ViewPlace OpenSlotZeroEditor(const std::string& display, unsigned long window);

// A press at (x, y), the mouse moved to (toX, toY) in steps a tick apart,
// and the release there.
void DragTo(const std::string& display, unsigned long window, int x, int y, int toX, int toY);

// The editor's window of the run, once it shows; 0 when none came.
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
// (toX, toY) a few pixels at a time, held there a moment, and released.
void DragInSmallSteps(const std::string& display, unsigned long window, int x, int y, int toX, int toY);

// A copy of the build's installation folder (the default multi and its
// samples) as the folder's "install", for an editor run of its own.
void CopyInstallation(const std::string& folder);

// The folder's "start.vqm" made a state chunk, "start.chunk", by a render of
// one note ("note.mid" into "note.wav"): the start of an editor run. The
// render's exit status.
int SaveStartState(const std::string& folder);
