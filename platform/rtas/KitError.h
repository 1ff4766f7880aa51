#pragma once
// The kit's exception: a failure with a host error code, reported to the
// host by the kit operation that caught it.

#include <cstdint>

class CDAEError {
public:
    explicit CDAEError(int32_t code) : code_(code) {}
    int32_t GetErrorCode() const { return code_; }

private:
    int32_t code_;
};
