// Every test ends as a call into the library ends: the patch files it wrote
// are put on disk and its log lines reach the file. Tests that drive the
// writer directly would otherwise leave their folders pending, and the next
// call of a later test would report them in its own log lines.
#include "converter/files/CompressedContainer.h"
#include "converter/files/SessionLog.h"

#include <gtest/gtest.h>

namespace {

class CallEndListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SyncWrittenContainers();
        FlushSessionLog();
    }
};

const auto* const callEndListener = [] {
    auto* listener = new CallEndListener;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();

} // namespace
