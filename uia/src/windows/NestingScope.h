#pragma once
// Counts one call in progress for as long as the scope lasts, also when it
// is left by an exception, so that what the call works on is deleted only
// once no call for it is in progress.

#include <cstdint>

namespace OV::UIA {

class NestingScope {
public:
    explicit NestingScope(int32_t& count) : count_(count) { ++count_; }
    ~NestingScope() { --count_; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    int32_t& count_;
};

} // namespace OV::UIA
