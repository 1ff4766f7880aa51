/*
 * Polls the engine once per tick and touches a label or the CPU meter only when its value differs
 * from the last one shown; the disk load goes to its meter every tick. Find comes first, since it
 * stores the bar and labels that Update writes to. Without them Update still takes and counts the
 * flags but shows nothing.
 */
#include "VantrelUI/rack/HeaderReadouts.h"

#include "VantrelUI/controls/LevelMeter.h"
#include "engine/core/Engine.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Framework/Form.h"

namespace {

enum Flag { DiskFlag, DiskPeakFlag, CpuOverloadFlag };

} // namespace

void HeaderReadouts::Find(OV::VGX::Form& bar)
{
    bar_ = &bar;
    voices_ = dynamic_cast<OV::VGX::LabelControl*>(bar.FindControl(VoicesLabel));
    memory_ = dynamic_cast<OV::VGX::LabelControl*>(bar.FindControl(MemoryLabel));
    diskCaption_ = dynamic_cast<OV::VGX::LabelControl*>(bar.FindControl(DiskCaption));
    for (int32_t id : {VoicesLabel, MemoryLabel, DiskCaption, CpuMeter, DiskMeter})
        if (OV::VGX::Control* control = bar.FindControl(id))
            control->focusable = false;
    for (int32_t id : {CpuMeter, DiskMeter})
        if (LevelMeterForm* meter = Meter(id))
            meter->SetHoldLength(MeterHoldTicks);
}

// Looks the meter up on every call and keeps no pointer; the answer is null before Find, for a
// missing id or for a control that is no LevelMeter.
LevelMeterForm* HeaderReadouts::Meter(int32_t id) const
{
    auto* meter = bar_ != nullptr ? dynamic_cast<LevelMeter*>(bar_->FindControl(id)) : nullptr;
    return meter != nullptr ? meter->GetTypedForm() : nullptr;
}

void HeaderReadouts::Update(Engine& engine)
{
    const int32_t voices = engine.GetPlayedVoices(-1, false);
    if (voices != lastVoices_ && voices_ != nullptr) {
        lastVoices_ = voices;
        String text;
        text.Format("%d", voices);
        voices_->SetText(text.Text());
    }
    const double memory = engine.GetSampleMemorySize(-1, false);
    if (memory != lastMemory_ && memory_ != nullptr) {
        lastMemory_ = memory;
        String text;
        text.FormatByteSize(memory, false);
        memory_->SetText(text.Text());
    }
    LevelMeterForm* cpuMeter = Meter(CpuMeter);
    LevelMeterForm* diskMeter = Meter(DiskMeter);
    // A fraction is dropped before the comparison, so 37.2 followed by 37.8 stays 37 and leaves
    // the meter at 0.37.
    const int32_t cpu = int32_t(engine.GetHostValue());
    if (cpu != lastCpu_ && cpuMeter != nullptr) {
        lastCpu_ = cpu;
        cpuMeter->SetLevel(float(cpu) * 0.01f);
    }
    if (diskMeter != nullptr)
        diskMeter->SetLevel(engine.GetStreamingLoad());

    // All three go into locals before anything is shown; a flag set after its take waits in the
    // engine for the next tick.
    const bool disk = engine.TakeDiskFlag();
    const bool diskPeak = engine.TakeDiskPeakFlag();
    const bool cpuPeak = engine.TakeCpuOverloadFlag();
    if (afterFlagsTaken != nullptr)
        afterFlagsTaken();
    taken_[DiskFlag] += disk ? 1 : 0;
    taken_[DiskPeakFlag] += diskPeak ? 1 : 0;
    taken_[CpuOverloadFlag] += cpuPeak ? 1 : 0;
    if (disk != diskShown_ && diskCaption_ != nullptr)
        diskCaption_->SetFont(disk ? DiskBusyFont : DiskIdleFont);
    // Only the step from clear to set restarts the hold: a flag found set on three ticks running
    // restarts it once.
    if (diskPeak && !diskPeakShown_ && diskMeter != nullptr)
        diskMeter->RestartHold();
    if (cpuPeak && !cpuPeakShown_ && cpuMeter != nullptr)
        cpuMeter->RestartHold();
    diskShown_ = disk;
    diskPeakShown_ = diskPeak;
    cpuPeakShown_ = cpuPeak;
}
