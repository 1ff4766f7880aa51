#include "programs/host/EditorHost.h"

#include "platform/window/Connection.h"
#include "programs/host/HostInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int PlugInOutputs = 16;
constexpr int LoopMilliseconds = 40;
// The host's window before the view tells its size, and without a view.
constexpr int32_t EmptyWidth = 640;
constexpr int32_t EmptyHeight = 400;
constexpr uint32_t EmptyColour = 0xFF404040u;

int Fail(const std::string& file, const std::string& cause)
{
    std::fprintf(stderr, "vhost: %s: %s\n", file.c_str(), cause.c_str());
    return 1;
}

// Silent blocks at the clock's pace, from the start until stopped. A block
// the clock has passed is rendered at once, so that a thread the system
// kept waiting catches up, and a stop waits for every block due by then:
// the plug-in plays the whole time its editor was open, however the
// thread was scheduled.
class RenderThread {
    using Clock = std::chrono::steady_clock;

public:
    RenderThread(const KitEntryTable& kit, KitProcessHandle* process, int rate, int block)
        : kit_(kit), process_(process), rate_(rate), block_(block),
          channels_(size_t(PlugInOutputs) * size_t(block)), start_(Clock::now()), thread_([this] { Run(); })
    {
    }
    ~RenderThread() { Stop(); }

    // Waits for the blocks due by now; answers the blocks rendered.
    int64_t Stop()
    {
        if (!stop_.load(std::memory_order_acquire)) {
            stopAt_ = Clock::now();
            stop_.store(true, std::memory_order_release);
        }
        if (thread_.joinable())
            thread_.join();
        return blocks_.load(std::memory_order_relaxed);
    }

private:
    void Run()
    {
        float* pointers[PlugInOutputs];
        for (int c = 0; c < PlugInOutputs; ++c)
            pointers[c] = channels_.data() + size_t(c) * size_t(block_);
        for (int64_t position = 0;; position += block_) {
            const Clock::time_point due = start_ + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(double(position) / rate_));
            std::this_thread::sleep_until(due);
            // Read once awake: a stop that came later came after the block
            // was due.
            if (stop_.load(std::memory_order_acquire) && due > stopAt_)
                break;
            KitRenderCall call{nullptr, 0, pointers, PlugInOutputs, block_, block_, 0, position, 0};
            kit_.Render(process_, &call);
            blocks_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    const KitEntryTable& kit_;
    KitProcessHandle* process_;
    int rate_;
    int block_;
    std::vector<float> channels_;
    const Clock::time_point start_;
    // Written before stop_ is set, read only once it is.
    Clock::time_point stopAt_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> blocks_{0};
    std::thread thread_;
};

// SIGINT and SIGTERM end the editor as its close button does, the state
// saved: the handler only writes a byte that the loop's poll sees.
int signalWriteEnd = -1;

void NoteSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(signalWriteEnd, &byte, 1);
    errno = saved;
}

class EndingSignals {
public:
    EndingSignals()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        readEnd_ = ends[0];
        signalWriteEnd = ends[1];
        struct sigaction action{};
        action.sa_handler = &NoteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
    }
    ~EndingSignals()
    {
        if (readEnd_ < 0)
            return;
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
        close(std::exchange(signalWriteEnd, -1));
        close(readEnd_);
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // Readable once a signal came; -1 when the pipe could not be made.
    int Descriptor() const { return readEnd_; }

private:
    int readEnd_ = -1;
    struct sigaction previousInterrupt_{};
    struct sigaction previousTerminate_{};
};

// The key or wheel turn as the kit offers it to the plug-in.
KitHostInput OfferedInput(const window::Event& event, window::Point origin)
{
    KitHostInput input{};
    input.kind = event.kind == window::EventKind::KeyDown ? KitInputKeyDown
                 : event.kind == window::EventKind::KeyUp ? KitInputKeyUp
                                                          : KitInputWheel;
    input.window = event.window;
    input.x = event.x;
    input.y = event.y;
    input.screenX = origin.x + event.x;
    input.screenY = origin.y + event.y;
    input.state = event.state;
    input.keycode = event.keycode;
    input.keysym = event.keysym;
    input.baseKeysym = event.baseKeysym;
    input.repeat = event.repeat ? 1 : 0;
    // Whole UTF-8 characters only, with room for the ending zero.
    size_t length = std::min(event.text.size(), sizeof input.text - 1);
    while (length > 0 && length < event.text.size() && (uint8_t(event.text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(input.text, event.text.data(), length);
    input.wheelDelta = event.wheelDelta;
    input.horizontal = event.horizontal ? 1 : 0;
    return input;
}

// The host's plug-in window: drawn plain where the view does not cover it,
// closed by a close request or by another program destroying it. Keys and
// wheel turns that reach it go to the plug-in first; the host itself has no
// use for them.
class HostWindow : public window::EventHandler {
public:
    HostWindow(window::Connection& connection, window::WindowId id, const KitEntryTable& kit)
        : connection_(connection), id_(id), kit_(kit)
    {
    }

    void OnEvent(const window::Event& event) override
    {
        if (event.window != id_)
            return;
        if (event.kind == window::EventKind::KeyDown || event.kind == window::EventKind::KeyUp ||
            event.kind == window::EventKind::Wheel) {
            KitHostInput input = OfferedInput(event, connection_.GetScreenOrigin(id_));
            kit_.OfferHostInput(&input);
            return;
        }
        if (event.kind == window::EventKind::CloseRequest)
            closed_ = true;
        if (event.kind == window::EventKind::Destroyed)
            closed_ = gone_ = true;
        if (event.kind == window::EventKind::Paint) {
            std::vector<uint32_t> fill(size_t(event.area.Width()) * size_t(event.area.Height()), EmptyColour);
            connection_.Present(id_, fill.data(), event.area.Width(), {0, 0, event.area.Width(), event.area.Height()},
                                event.area.left, event.area.top);
        }
    }

    bool Closed() const { return closed_; }
    bool Gone() const { return gone_; }

    static void Resize(void* context, int32_t width, int32_t height)
    {
        auto* host = static_cast<HostWindow*>(context);
        window::Rect rect = host->connection_.GetGeometry(host->id_);
        if (width > 0 && height > 0)
            host->connection_.SetGeometry(host->id_, {rect.left, rect.top, rect.left + width, rect.top + height});
    }

private:
    window::Connection& connection_;
    window::WindowId id_;
    const KitEntryTable& kit_;
    bool closed_ = false;
    bool gone_ = false;
};

std::string PlugInName(const KitEntryTable& kit)
{
    for (int32_t i = 0; i < kit.GetEffectTypeCount(); ++i) {
        KitEffectTypeInfo info{};
        if (kit.GetEffectType(i, &info) == KitNoError && info.identifier == KitFourCC("ovSS"))
            return info.name;
    }
    return "plug-in";
}

} // namespace

int RunEditorHost(const HostOptions& options)
{
    std::string error;
    std::unique_ptr<window::Connection> connection = window::Connection::Open(error);
    if (connection == nullptr || connection->Descriptor() < 0)
        return Fail("--editor", connection == nullptr ? error : "needs a display, not the headless window system");

    // From the start, so that a signal while the plug-in starts still ends
    // with its state saved.
    EndingSignals signals;
    std::vector<uint8_t> state;
    if (!options.state.empty() && !ReadWholeFile(options.state, state, error))
        return Fail(options.state, error);
    HostInstance instance;
    std::string failed;
    // The state is restored once the editor is open, as a host restores a
    // session into an open editor: what the plug-in asks while it loads
    // (the samples it cannot find) reaches the user.
    if (!StartInstance(options, {}, instance, failed, error))
        return Fail(failed, error);
    const KitEntryTable& kit = instance.host.Table();
    KitProcessHandle* process = instance.host.Process();
    kit.SetRenderState(process, KitRenderRealTime);
    KitTransport stopped{};
    stopped.tempo = 120.0;
    stopped.numerator = stopped.denominator = 4;
    kit.SetTransport(process, &stopped);

    window::WindowId id =
        connection->Create({window::WindowKind::TopLevel, 0, {0, 0, EmptyWidth, EmptyHeight}, "vhost: " + PlugInName(kit)});
    if (id == 0)
        return Fail("--editor", "the host's window cannot be made");
    HostWindow hostWindow(*connection, id, kit);
    connection->SetHandler(&hostWindow);
    bool viewOpen = kit.OpenView(process, id) != 0;
    if (viewOpen) {
        int32_t width = 0, height = 0;
        kit.GetViewSize(process, &width, &height);
        HostWindow::Resize(&hostWindow, width, height);
        kit.SetViewResizeCallback(process, &HostWindow::Resize, &hostWindow);
    } else {
        std::fprintf(stderr, "vhost: the plug-in has no editor view; its window stays empty\n");
    }
    connection->Show(id, true);
    // The view closes before the window it sits in, and the window goes
    // before the handler that follows it.
    auto closeEditor = [&] {
        if (viewOpen) {
            kit.SetViewResizeCallback(process, nullptr, nullptr);
            kit.CloseView(process);
        }
        if (!hostWindow.Gone())
            connection->Destroy(id);
        connection->SetHandler(nullptr);
    };
    if (!state.empty() && !RestoreState(options, state, instance, failed, error)) {
        closeEditor();
        return Fail(failed, error);
    }

    {
        RenderThread render(kit, process, options.rate, options.block);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                std::chrono::duration<double>(options.seconds));
        while (!hostWindow.Closed() && (options.seconds <= 0.0 || std::chrono::steady_clock::now() < end)) {
            // poll passes over a -1: no view, or a view without a descriptor.
            pollfd descriptors[3] = {{connection->Descriptor(), POLLIN, 0},
                                     {signals.Descriptor(), POLLIN, 0},
                                     {viewOpen ? kit.GetViewDescriptor(process) : -1, POLLIN, 0}};
            poll(descriptors, 3, LoopMilliseconds);
            if (descriptors[1].revents & POLLIN)
                break;
            connection->Dispatch();
            if (viewOpen)
                kit.DispatchView(process);
            kit.Idle(process);
        }
        const int64_t blocks = render.Stop();
        // How much the plug-in played while its editor was open.
        if (!options.quiet)
            std::fprintf(stderr, "vhost: %lld blocks of %d frames rendered (%.3f s)\n", static_cast<long long>(blocks),
                         options.block, double(blocks) * options.block / options.rate);
    }
    closeEditor();
    if (!options.saveState.empty() && !SaveState(instance, options.saveState, error))
        return Fail(options.saveState, error);
    return 0;
}
