// The editor's custom controls on one window of the widget library, on the
// X display of $DISPLAY, as a person would try them: a level meter fed the
// level of a 1 Hz sine, a progress bar that keeps running, a step editor of
// 16 steps, the surround editor with 4 sources arranged on a circle, the
// frequency grid, the impulse display of a spoken WAV file, and a parameter
// knob, a unipolar and a bipolar fader and a value field to turn and drag.
//
//     controls_gallery [--seconds S] [--screenshot FILE]
//
// It runs until its window is closed, or for S seconds. Standard output
// gets one line for the window, lines saying where the editors lie, and one
// line for every notification a control sends, each a type name followed
// by key=value words:
//
//     window id=4194305 width=560 height=400
//     StepEditor left=20 top=76 right=276 bottom=176 steps=16
//     SurroundEditor left=320 top=34 right=540 bottom=254 mode=2 sources=4
//     SurroundEditor source=0 x=0.5 y=0.2 pointX=430 pointY=85
//     StepEditor cause=1000 step=3 value=0.25
//     StepEditor cause=1000 step=2 value=0 endStep=6 endValue=1 range=1
//     SurroundEditor cause=1001 source=0 x=0.5 y=0.9
//     SimpleWaveFormDisplay marker=0.42
//
// pointX and pointY are the middle of a source's picture in the window.
// With --screenshot, ImageMagick's import saves the window to FILE (a PNG
// when the name ends so) as the gallery ends.
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LogFreqGrid.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/SurroundEditor.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Screen/RectNodePool.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/window/Connection.h"
#include "resources/ModuleResources.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <span>
#include <string>

namespace {

constexpr const char* ImpulseFile = "/usr/share/sounds/alsa/Front_Center.wav";
constexpr OV::UIA::Size WindowSize{560, 460};
constexpr uint32_t Background = 0xFF0C1A1E;

// Fonts and pictures of the module.
constexpr int32_t CaptionFont = 25, ProgressFont = 2, ValueFont = 12;
constexpr int32_t SpeakerFont = 42, SourceFont = 43;
constexpr int32_t SpeakerPicture = 662, SourcePicture = 748, MarkerPicture = 749;

constexpr int32_t Steps = 16;
constexpr int32_t Sources = 4;
// Seconds the progress bar takes from empty to full.
constexpr double ProgressSeconds = 5.0;

enum ControlId : int32_t {
    MeterId = 1,
    ProgressId,
    StepsId,
    GridId,
    SurroundId,
    ImpulseId,
    KnobId,
    FaderId,
    BipolarFaderId,
    FieldId,
    FirstCaptionId
};
// The knob's and the faders' forms.
constexpr int32_t KnobForm = 2, FaderForm = 42, BipolarFaderForm = 144;

struct Options {
    double seconds = 0.0;
    std::string screenshot;
};

bool ReadOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (i + 1 >= argc)
            return false;
        if (word == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.seconds >= 0.0))
                return false;
        } else if (word == "--screenshot") {
            // Handed to import as a word of its own: never one of its options.
            options.screenshot = argv[++i];
            if (options.screenshot.empty() || options.screenshot[0] == '-')
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void Print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A number as the records give it: shortest of six significant digits.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Fills each column with the smallest and the largest value of channel 0
// over the column's share of the file's frames. False when the file cannot
// be read.
bool ImpulseColumns(const char* file, std::span<WaveColumn> columns)
{
    Path path;
    path.SetFromNativeText(file);
    Sample sample;
    if (sample.Load(path, 0, false, 0) != SampleLoadOk || sample.frameCount <= 0 || columns.empty())
        return false;
    const int64_t frames = sample.frameCount, count = int64_t(columns.size());
    for (int64_t i = 0; i < count; ++i) {
        int64_t first = i * frames / count, last = std::max(first + 1, (i + 1) * frames / count);
        float low = 1.0f, high = -1.0f;
        for (int64_t frame = first; frame < last && frame < frames; ++frame) {
            float value = sample.GetChannel0Value(int32_t(frame));
            low = std::min(low, value);
            high = std::max(high, value);
        }
        columns[size_t(i)] = high < low ? WaveColumn{} : WaveColumn{low, high};
    }
    return true;
}

// Prints every notification of the step and surround editors and every
// marker drag of the impulse display.
class Records : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        if (message != OV::VGX::MessageCommitted)
            return false;
        if (id == StepsId) {
            const auto& r = *static_cast<const StepEditorNotification*>(record);
            std::string line = "StepEditor cause=" + std::to_string(r.sourceMessage) + " step=" + std::to_string(r.step) +
                               " value=" + Number(r.value);
            if (r.rangeFlag)
                line += " endStep=" + std::to_string(r.endStep) + " endValue=" + Number(r.endValue) + " range=1";
            Print(line);
        } else if (id == SurroundId) {
            const auto& r = *static_cast<const SurroundEditorNotification*>(record);
            Print("SurroundEditor cause=" + std::to_string(r.sourceMessage) + " source=" + std::to_string(r.source) +
                  " x=" + Number(r.x) + " y=" + Number(r.y));
        } else if (id == ImpulseId && impulse != nullptr) {
            Print("SimpleWaveFormDisplay marker=" + Number(impulse->markerPosition));
        }
        return false;
    }
    SimpleWaveFormDisplay* impulse = nullptr;
};

// The gallery's window: a close request ends the gallery, the window still
// shown so that it can be saved.
class GalleryWindow : public OV::VGX::Window<OV::UIA::Window> {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventCloseQuery) {
            static_cast<OV::UIA::PermissionQuery*>(data)->allowed = 0;
            closeRequested = true;
            return true;
        }
        return Window::OnEvent(code, data);
    }
    bool closeRequested = false;
};

class App : public OV::UIA::Application {};

// The module of this program: its resources are the editor's own.
class GalleryModule final : public OV::UIA::Module {
public:
    GalleryModule()
    {
        SetResources(ModuleResourceTable());
        SetInstance(&handle_);
    }
    bool OnOpen() override { return true; }
    void OnClose(bool) override {}

private:
    char handle_ = 0;
};

int AnswerPreset(const char*, const char*, const int* buttons, int, int preset, int) { return buttons[preset]; }

// A control made for the form: placed, and given its id; the caller sets
// its resource ids before adding it, so that the attachment takes them.
template <class ControlType>
ControlType* Make(int32_t id, OV::UIA::Rect rect)
{
    auto* control = new ControlType;
    control->SetId(id);
    control->SetRect(rect);
    return control;
}

void Caption(OV::VGX::Form& form, int32_t id, OV::UIA::Rect rect, const char* text)
{
    auto* label = Make<OV::VGX::LabelControl>(id, rect);
    label->SetPanelMode(0);
    label->SetFont(CaptionFont);
    label->SetText(text);
    form.AddControl(label);
}

// The controls of the gallery and what keeps them moving.
struct Gallery {
    LevelMeter* meter = nullptr;
    ProgressBar* progress = nullptr;
    StepEditor* steps = nullptr;
    SurroundEditor* surround = nullptr;
    SimpleWaveFormDisplay* impulse = nullptr;

    void Build(OV::VGX::Form& form)
    {
        int32_t caption = FirstCaptionId;
        Caption(form, caption++, {20, 12, 140, 26}, "Level of a 1 Hz sine");
        meter = Make<LevelMeter>(MeterId, {20, 30, 40, 37});
        meter->SetFormId(147);
        form.AddControl(meter);
        Caption(form, caption++, {150, 12, 300, 26}, "Progress");
        progress = Make<ProgressBar>(ProgressId, {150, 28, 300, 42});
        progress->SetFontId(ProgressFont);
        form.AddControl(progress);

        Caption(form, caption++, {20, 58, 300, 72}, "Steps: the left button paints, the right one draws a line");
        steps = Make<StepEditor>(StepsId, {20, 76, 20 + 16 * Steps, 176});
        steps->stepCount = Steps;
        steps->font.id = ValueFont;
        steps->barColour = 0xFF59959E;
        steps->centreLineColour = 0xFF95D4DC;
        steps->textBackgroundColour = 0xFF00161A;
        for (int32_t i = 0; i < Steps; ++i)
            steps->values[i] = float(0.6 * std::sin(2.0 * std::numbers::pi * i / Steps));
        form.AddControl(steps);

        Caption(form, caption++, {20, 190, 296, 204}, "Frequency grid");
        form.AddControl(Make<LogFreqGrid>(GridId, {20, 208, 296, 296}));

        Caption(form, caption++, {320, 12, 540, 26}, "Surround: drag a source");
        surround = Make<SurroundEditor>(SurroundId, {320, 34, 540, 254});
        surround->speakerFont.id = SpeakerFont;
        surround->sourceFont.id = SourceFont;
        surround->speakerPicture.id = SpeakerPicture;
        surround->sourcePicture.id = SourcePicture;
        surround->defaultMarkerPicture.id = MarkerPicture;
        surround->mode = SurroundEditor::Circle;
        const float speakers[][2] = {{0.15f, 0.1f}, {0.5f, 0.0f}, {0.85f, 0.1f}, {0.0f, 0.85f}, {1.0f, 0.85f}};
        surround->speakerCount = int32_t(std::size(speakers));
        for (int32_t i = 0; i < surround->speakerCount; ++i) {
            surround->speakerX[i] = speakers[i][0];
            surround->speakerY[i] = speakers[i][1];
            surround->speakerShown[i] = true;
        }
        surround->sourceCount = Sources;
        surround->ResetFirstSource();
        surround->MoveSource(0, surround->sourceX[0], surround->sourceY[0]);
        std::copy_n(surround->sourceX, Sources, surround->defaultX);
        std::copy_n(surround->sourceY, Sources, surround->defaultY);
        form.AddControl(surround);

        Caption(form, caption++, {20, 310, 540, 324}, ImpulseFile);
        impulse = Make<SimpleWaveFormDisplay>(ImpulseId, {20, 328, 540, 388});
        impulse->SetFontId(CaptionFont);
        impulse->markerPosition = 0.25f;
        form.AddControl(impulse);

        Caption(form, caption++, {20, 398, 540, 412}, "Knob, faders and value field: turn and drag them");
        auto* knob = Make<ComboKnob>(KnobId, {20, 414, 107, 453});
        knob->SetFormId(KnobForm);
        form.AddControl(knob);
        knob->SetRange("Amount", 0, 100, 1);
        knob->SetValue(0.5f);
        knob->SetValueText("   50");
        auto* fader = Make<ComboFader>(FaderId, {130, 420, 217, 436});
        fader->SetFormClassName("ComboFaderSubFormUni");
        fader->SetFormId(FaderForm);
        form.AddControl(fader);
        fader->SetValue(0.7f);
        auto* bipolar = Make<ComboFader>(BipolarFaderId, {240, 418, 329, 438});
        bipolar->SetFormClassName("ComboFaderSubFormBi");
        bipolar->SetFormId(BipolarFaderForm);
        form.AddControl(bipolar);
        bipolar->SetValue(0.3f);
        auto* field = Make<ValueEditEx>(FieldId, {360, 420, 480, 434});
        form.AddControl(field);
        field->SetRange("Gain", -1200, 1200, 100);
    }

    // The meter takes the sine's level and the progress bar its share of
    // the time, t seconds after the start.
    void Feed(double t)
    {
        if (LevelMeterForm* levels = meter->GetTypedForm())
            levels->SetLevel(float(std::fabs(std::sin(2.0 * std::numbers::pi * t))));
        double fraction = std::fmod(t, ProgressSeconds) / ProgressSeconds;
        std::string text = "Loading samples: " + std::to_string(int(fraction * 100.0)) + "%";
        progress->SetProgress(float(fraction), text.c_str());
    }

    // Where the editors lie, and the middle of each source's picture.
    void Describe() const
    {
        const OV::UIA::Rect& s = steps->GetRect();
        Print("StepEditor left=" + std::to_string(s.left) + " top=" + std::to_string(s.top) +
              " right=" + std::to_string(s.right) + " bottom=" + std::to_string(s.bottom) +
              " steps=" + std::to_string(steps->stepCount));
        const OV::UIA::Rect& r = surround->GetRect();
        Print("SurroundEditor left=" + std::to_string(r.left) + " top=" + std::to_string(r.top) +
              " right=" + std::to_string(r.right) + " bottom=" + std::to_string(r.bottom) +
              " mode=" + std::to_string(surround->mode) + " sources=" + std::to_string(surround->sourceCount));
        // A speaker picture's frame sets the field's margins; a source's
        // picture is centred on a speaker picture's place.
        const OV::UIA::Image* speaker = surround->speakerPicture.object;
        int32_t pw = speaker != nullptr ? speaker->GetFrameWidth() : 0;
        int32_t ph = speaker != nullptr ? speaker->GetFrameHeight() : 0;
        int32_t fieldWidth = (r.right - r.left) - (pw + 1) / 2 * 2 - 4;
        int32_t fieldHeight = (r.bottom - r.top) - (ph + 1) / 2 * 2 - 4;
        for (int32_t i = 0; i < surround->sourceCount; ++i) {
            int32_t x = r.left + 2 + int32_t(float(fieldWidth) * surround->sourceX[i]) + pw / 2;
            int32_t y = r.top + 2 + int32_t(float(fieldHeight) * surround->sourceY[i]) + ph / 2;
            Print("SurroundEditor source=" + std::to_string(i) + " x=" + Number(surround->sourceX[i]) +
                  " y=" + Number(surround->sourceY[i]) + " pointX=" + std::to_string(x) +
                  " pointY=" + std::to_string(y));
        }
    }
};

// ImageMagick's import, given the window and the file as separate words.
bool SaveWindow(window::WindowId id, const std::string& file)
{
    std::string window = std::to_string(id);
    pid_t child = fork();
    if (child == 0) {
        execlp("import", "import", "-silent", "-window", window.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "controls_gallery: %s\n", text.c_str());
    return 1;
}

// Runs the gallery in its window until it is closed or the time is over.
int Show(window::Connection& connection, OV::VGX::ResourceContainer& resources, const Options& options)
{
    GalleryWindow window;
    window.SetResourceContainer(&resources);
    OV::VGX::Form form;
    form.SetResourceContainer(&resources);
    form.SetSize(WindowSize);
    form.SetBackgroundColor(Background);
    form.Realize();
    Gallery gallery;
    gallery.Build(form);
    if (!ImpulseColumns(ImpulseFile, gallery.impulse->GetColumns()))
        return Fail(std::string(ImpulseFile) + ": cannot be read");
    Records records;
    records.impulse = gallery.impulse;
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(gallery.steps),
                                      static_cast<OV::VGX::Control*>(gallery.surround),
                                      static_cast<OV::VGX::Control*>(gallery.impulse)})
        control->AddListener(&records);
    window.GetManager()->AddFormBelow(&form, true);

    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize | OV::UIA::ParamTitle;
    params.rect = {0, 0, WindowSize.width, WindowSize.height};
    params.SetTitle("Vantrel controls");
    window.Create(params);
    window::WindowId id = window.GetHandle();
    if (id == 0)
        return Fail("the window cannot be made");
    window.Show(true);
    window.GetManager()->Update(nullptr);
    connection.Sync();
    Print("window id=" + std::to_string(id) + " width=" + std::to_string(WindowSize.width) +
          " height=" + std::to_string(WindowSize.height));
    gallery.Describe();

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (window.closeRequested || window.GetHandle() == 0 || (options.seconds > 0.0 && t >= options.seconds))
            break;
        gallery.Feed(t);
        pollfd descriptor{connection.Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 20);
        connection.Dispatch();
    }
    bool saved = options.screenshot.empty() || window.GetHandle() == 0 || SaveWindow(id, options.screenshot);
    window.Close();
    window.GetManager()->RemoveAllForms();
    return saved ? 0 : Fail(options.screenshot + ": the window could not be saved");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options))
        return Fail("usage: controls_gallery [--seconds S] [--screenshot FILE]");
    std::string error;
    std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
    if (opened == nullptr || opened->Descriptor() < 0)
        return Fail(opened == nullptr ? error : "needs an X display, not the headless window system");
    window::Connection& connection = *opened;

    if (OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild) != 1 || InitMemorySystem() != ResultOk ||
        OV::GP::InitRegions() != 1)
        return Fail("the base library cannot start");
    SampleFilesStartup();
    GalleryModule module;
    OV::UIA::SetNativeConnection(std::move(opened));
    OV::GP::SetMessagePresenter(&AnswerPreset);
    int result = 1;
    if (module.Open() && module.SetApplication(new App) &&
        InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild)) {
        RegisterFormsAndControls();
        OV::VGX::RegisterBuiltinControlTypes();
        OV::VGX::ResourceContainer resources;
        if (resources.Open(1, 1))
            result = Show(connection, resources, options);
        else
            result = Fail("the module's pictures and fonts cannot be opened");
        resources.Close();
    } else {
        result = Fail("the window layer cannot start");
    }
    WindowLayerShutdown();
    module.DeleteApplication();
    module.Close();
    OV::GP::SetMessagePresenter(nullptr);
    OV::UIA::SetNativeConnection(nullptr);
    Shutdown_VGX();
    OV::GP::ExitRegions();
    SampleFilesShutdown();
    ExitMemorySystem();
    OV::GP::Exit();
    return result;
}
