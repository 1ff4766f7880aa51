#include "uia/src/windows/TimerEntry.h"

#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/EventTarget.h"

namespace OV::UIA {

namespace {

class BusyScope {
public:
    explicit BusyScope(int32_t& count) : count_(count) { ++count_; }
    ~BusyScope() { --count_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int32_t& count_;
};

} // namespace

void TimerEntry::Advance(int32_t tick)
{
    BusyScope busy(busy_);
    int32_t left = remaining_ - tick;
    if (left > 0) {
        remaining_ = left;
        return;
    }
    remaining_ = interval_;
    // A stopped timer sends nothing more, also from a nested tick that
    // reaches it before its removal.
    if (2 * -left > tick || remove_)
        return;
    TimerEvent event{this, interval_};
    target_->HandleEvent(EventTimerTick, &event);
}

} // namespace OV::UIA
