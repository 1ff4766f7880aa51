/*
 * Stands in for the message box and the system's memory calls with plain functions that record
 * into whichever test object is alive. The constructors point capture or fake at the new object
 * and install the functions; the destructors take them out again. Use one object of each kind at a
 * time, since a second would take over the shared pointer.
 */
#include "MemoryTestSupport.h"

#include "gp/src/Common/MessageBox.h"

#include <cstring>

namespace {

MessageCapture* capture = nullptr;
int captureAnswer = -1;
FakeSystemMemory* fake = nullptr;

int Record(const char*, const char* text, const int* buttons, int count, int defaultButton, int icon)
{
    capture->texts.push_back(text);
    capture->icons.push_back(icon);
    capture->buttons.emplace_back(buttons, buttons + count);
    // defaultButton is a position in buttons; the code found there is recorded.
    capture->defaults.push_back(buttons[defaultButton]);
    return captureAnswer >= 0 ? captureAnswer : buttons[defaultButton];
}

void* Commit(std::size_t bytes, bool resident)
{
    if (fake->refuseCommit)
        return nullptr;
    fake->commits.emplace_back(bytes, resident);
    void* memory = os::CommitMemory(bytes, resident);
    if (memory && fake->markFreshMemory)
        std::memset(memory, FakeSystemMemory::FreshMark, bytes);
    return memory;
}

os::LockResult Lock(const void*, std::size_t)
{
    ++fake->locks;
    return fake->lockResult;
}

void Unlock(const void*, std::size_t) { ++fake->unlocks; }

uint64_t Installed() { return fake->installed; }

bool WorkingSet(uint64_t minimum, uint64_t maximum)
{
    fake->workingSets.emplace_back(minimum, maximum);
    // Attempts count from 0, so 1 accepts the second call, and -1 accepts none.
    return int(fake->workingSets.size()) - 1 == fake->acceptWorkingSet;
}

constexpr SystemMemoryCalls fakeCalls = {&Commit, &os::ReleaseMemory, &Lock, &Unlock, &Installed, &WorkingSet};

} // namespace

MessageCapture::MessageCapture(int answer)
{
    capture = this;
    captureAnswer = answer;
    OV::GP::SetMessagePresenter(&Record);
}

MessageCapture::~MessageCapture()
{
    OV::GP::SetMessagePresenter(nullptr);
    capture = nullptr;
}

FakeSystemMemory::FakeSystemMemory()
{
    fake = this;
    SetSystemMemoryCalls(&fakeCalls);
    SetMemoryLocking(false);
    ArmLowMemoryWarning();
}

FakeSystemMemory::~FakeSystemMemory()
{
    SetSystemMemoryCalls(nullptr);
    SetMemoryLocking(false);
    ArmLowMemoryWarning();
    fake = nullptr;
}
