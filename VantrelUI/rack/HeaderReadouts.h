#pragma once
// The read-outs both header bars show on their timer: the sounding voices,
// the sample memory, the host's CPU load and the disk-streaming load on
// their meters, and the engine's three status flags (disk, disk peak, CPU
// overload). The flags are taken from the engine, each with one exchange,
// so that a set of the audio or streaming thread is never lost between a
// read and a clear; a set disk flag lights the disk caption, and a flag
// that turns on restarts its meter's peak hold.

#include <cstdint>

class Engine;
class LevelMeterForm;

namespace OV::VGX {
class Form;
class LabelControl;
}

class HeaderReadouts {
public:
    // Controls by id, the same in both bars' forms.
    static constexpr int32_t VoicesLabel = 24;
    static constexpr int32_t MemoryLabel = 49;
    static constexpr int32_t CpuMeter = 14;
    static constexpr int32_t DiskCaption = 19;
    static constexpr int32_t DiskMeter = 12;
    // The disk caption's font while the disk flag is set, and otherwise.
    static constexpr int32_t DiskBusyFont = 16;
    static constexpr int32_t DiskIdleFont = 20;
    // The bars' meters hold a peak this many ticks.
    static constexpr int32_t MeterHoldTicks = 1;

    // Finds the read-out controls of a realized bar, makes them not
    // focusable and shortens the meters' hold.
    void Find(OV::VGX::Form& bar);
    // One timer tick's read of the engine.
    void Update(Engine& engine);

    // How many sets of each flag the bar has taken: disk, disk peak, CPU
    // overload.
    int64_t GetTakenCount(int32_t flag) const { return taken_[flag]; }

    // Called, when set, right after the flags were taken and before the bar
    // shows them: a test sets flags there, the worst moment for a take that
    // read a flag and cleared it in two steps.
    static inline void (*afterFlagsTaken)() = nullptr;

private:
    LevelMeterForm* Meter(int32_t id) const;

    OV::VGX::Form* bar_ = nullptr;
    OV::VGX::LabelControl* voices_ = nullptr;
    OV::VGX::LabelControl* memory_ = nullptr;
    OV::VGX::LabelControl* diskCaption_ = nullptr;
    int32_t lastVoices_ = -1;
    double lastMemory_ = -1.0;
    int32_t lastCpu_ = -1;
    // Last shown states of the flags; true at first, so that a clear flag
    // at the first tick shows the idle caption.
    bool diskShown_ = true;
    bool diskPeakShown_ = true;
    bool cpuPeakShown_ = true;
    int64_t taken_[3] = {};
};
