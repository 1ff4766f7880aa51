/*
 * Displays the engine's memory, event, latency and load figures and passes two commands on to it.
 * A timer tick leads from OnEvent through ReadFigures, which fills one plain struct, to
 * ShowFigures, which formats it into the labels. Realize must have looked up the controls first;
 * setUp_ holds the ticks back until then. Commands go straight to the engine, and their effect on
 * the display comes with a later tick.
 */
#include "VantrelUI/browser/BrowserViewStructure.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"

namespace {

// A heap that does not exist counts as 0, so the figures can be read without it.
int64_t TotalOf(const MemoryHeap* heap) { return heap != nullptr ? heap->GetTotalSize() : 0; }
int64_t UsedOf(const MemoryHeap* heap) { return heap != nullptr ? heap->GetUsedSize() : 0; }

String Bytes(int64_t bytes)
{
    String text;
    text.FormatByteSize(double(bytes), false);
    return text;
}

} // namespace

void BrowserViewStructure::Realize()
{
    BrowserView::Realize();
    // The base class realizes on each call, but the lookup runs once: repeating it would add the
    // listener again and retake the margins from a resized frame.
    if (setUp_)
        return;
    setUp_ = true;
    frame_ = FindControl(Frame);
    for (int32_t i = 0; i < 12; ++i)
        values_[i] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ValueLabels[i]));
    restart_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(RestartButton));
    offline_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(OfflineSwitch));
    for (OV::VGX::Control* control : values_)
        if (control != nullptr)
            control->focusable = false;
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(restart_), static_cast<OV::VGX::Control*>(offline_)})
        if (control != nullptr) {
            control->focusable = false;
            control->AddListener(this);
        }
    if (frame_ != nullptr) {
        const OV::UIA::Size size = OV::VGX::Form::GetSize();
        rightMargin_ = size.width - frame_->GetRect().right;
        bottomMargin_ = size.height - frame_->GetRect().bottom;
    }
}

// Left and top stay, while right and bottom keep the distances taken in Realize: width 500 with a
// margin of 10 puts the right edge at 490. Before Realize there is no frame to move.
void BrowserViewStructure::SetSize(OV::UIA::Size size)
{
    BrowserView::SetSize(size);
    if (frame_ != nullptr) {
        const OV::UIA::Rect& old = frame_->GetRect();
        frame_->SetRect({old.left, old.top, size.width - rightMargin_, size.height - bottomMargin_});
    }
}

EngineFigures BrowserViewStructure::ReadFigures(Engine& engine)
{
    EngineFigures figures;
    figures.objectTotal = TotalOf(ModelHeap);
    figures.objectUsed = UsedOf(ModelHeap);
    // The pool's sample data counts in both sample figures.
    const int64_t pool = engine.samplePool.memoryTotal;
    // Adding the pool to both figures leaves the free part unchanged: heaps of 100 with 40 used
    // and a pool of 20 show 120 and 60, still 60 apart.
    figures.sampleTotal = TotalOf(SampleHeap) + TotalOf(SamplePoolHeap) + pool;
    figures.sampleUsed = UsedOf(SampleHeap) + UsedOf(SamplePoolHeap) + pool;
    figures.voiceTotal = TotalOf(engine.voiceModuleHeap.GetHeap());
    figures.voiceUsed = UsedOf(engine.voiceModuleHeap.GetHeap());
    const Preferences& preferences = GetPreferences();
    // Easy mode gives the amount directly, otherwise it is slot size times slot count. Both
    // factors are widened first, so 1048576 times 4096 gives 4294967296 without being cut to 32
    // bits. ShowFigures formats either result as bytes.
    figures.streamingMemory = preferences.dfdEasyMode.load()
                                  ? int64_t(preferences.dfdEasyModeMem.load())
                                  : int64_t(preferences.dfdChannelSlotSize.load()) *
                                        int64_t(preferences.dfdNumChannelSlots.load());
    figures.noteEvents = engine.notePool.GetCount();
    figures.controllerEvents = engine.controllerPool.GetCount();
    figures.latencyMs = engine.GetLatencyMs();
    figures.cpuLoad = engine.GetHostValue();
    figures.streamingLoad = engine.GetStreamingLoad();
    figures.offline = engine.GetRenderMode();
    return figures;
}

// The index in texts is also the index in ValueLabels, so both orders must change together: 0 to 6
// are byte sizes, 7 to 11 the counts, latency and loads.
void BrowserViewStructure::ShowFigures(const EngineFigures& figures)
{
    String texts[12];
    const int64_t sizes[7] = {figures.objectTotal, figures.objectUsed, figures.sampleTotal, figures.sampleUsed,
                              figures.voiceTotal,  figures.voiceUsed,  figures.streamingMemory};
    for (int32_t i = 0; i < 7; ++i)
        texts[i] = Bytes(sizes[i]);
    texts[7].Format("%d / %d", int(figures.noteEvents), int(NoteEventCapacity));
    texts[8].Format("%d / %d", int(figures.controllerEvents), int(ControllerEventCapacity));
    texts[9].Format("%.3f ms", double(figures.latencyMs));
    texts[10].Format("%d %%", int(figures.cpuLoad));
    // The streaming load is a fraction and is scaled here, while the CPU load is printed as it
    // comes. Both lose their decimals: 0.259 shows 25 %.
    texts[11].Format("%d %%", int(figures.streamingLoad * 100.0f));
    for (int32_t i = 0; i < 12; ++i)
        if (values_[i] != nullptr)
            values_[i]->SetText(texts[i].Text());
    // Rewritten at each update, so the switch shows the engine's mode rather than the last click.
    if (offline_ != nullptr) {
        offline_->SetValue(figures.offline ? 1 : 0);
        offline_->Invalidate(0);
    }
}

// Without an engine the labels keep their last texts. The event goes on to the base class in each
// case, including ticks used here.
bool BrowserViewStructure::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && setUp_ && GetPreferences().lastBrowserView.load() == TabIndex)
        if (Engine* engine = GetEngine())
            ShowFigures(ReadFigures(*engine));
    return BrowserView::OnEvent(code, data);
}

bool BrowserViewStructure::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || message != OV::VGX::MessageCommitted)
        return false;
    if (controlId == RestartButton) {
        // The wait cursor lasts to the end of this block and so covers the whole restart call.
        CursorScope wait(CursorWait);
        engine->RestartAllScripts();
    } else if (controlId == OfflineSwitch && offline_ != nullptr) {
        engine->SetDeferredFlag(offline_->GetState() != 0);
    }
    return false;
}
