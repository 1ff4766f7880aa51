// A short run of the effect module fuzz target over random inputs; long
// runs belong to the fuzzer (fuzz/EffectModuleFuzz.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(EffectModuleFuzz, RandomInputsRunClean)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40000);
    std::vector<uint8_t> input;
    for (int run = 0; run < 300; ++run) {
        input.resize(size_t(length(random)));
        for (uint8_t& b : input)
            b = uint8_t(byte(random));
        ASSERT_EQ(0, LLVMFuzzerTestOneInput(input.data(), input.size())) << run;
    }
}

}
