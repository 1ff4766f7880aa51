// A short run of the resampling kernel's fuzz target on random inputs; the
// target aborts on any fault it finds, the sanitizers on any stray access.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

TEST(ResamplingKernelFuzz, RandomVoicesPlayCleanly)
{
    std::mt19937 random(2024);
    std::vector<uint8_t> input;
    for (int run = 0; run < 1500; ++run) {
        input.resize(random() % 600);
        for (uint8_t& byte : input)
            byte = uint8_t(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}
