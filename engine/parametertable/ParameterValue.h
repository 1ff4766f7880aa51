#pragma once
// The answer of a parameter read. It carries no type: the caller knows from
// the id and the form it asked for which view to read. A read that finds no
// target or no case for its id answers the integer 0, which every view reads
// as zero and as the empty text.

#include <bit>
#include <cstdint>

class ParameterValue {
public:
    ParameterValue() = default;

    static ParameterValue Float(float value) { return ParameterValue(std::bit_cast<uint32_t>(value), nullptr); }
    static ParameterValue Integer(int32_t value) { return ParameterValue(uint32_t(value), nullptr); }
    // An on/off state in the lowest byte.
    static ParameterValue Flag(bool on) { return ParameterValue(on ? 1u : 0u, nullptr); }
    // A text in the reading thread's parameter text buffer.
    static ParameterValue Text(const char* text) { return ParameterValue(0, text); }

    float AsFloat() const { return std::bit_cast<float>(word_); }
    int32_t AsInteger() const { return int32_t(word_); }
    uint8_t AsFlag() const { return uint8_t(word_); }
    // Never null: "" when the read made no text.
    const char* AsText() const { return text_ != nullptr ? text_ : ""; }

private:
    ParameterValue(uint32_t word, const char* text) : word_(word), text_(text) {}

    uint32_t word_ = 0;
    const char* text_ = nullptr;
};
