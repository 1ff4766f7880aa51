#pragma once
// The modulators of a SoundFont zone that move its filter's cutoff by the
// note-on velocity, as the standard combines them, and what their sources
// give.
//
// A source is written as a 16-bit word: the controller's index (bits 0-6),
// whether that is a MIDI controller (bit 7), the direction (bit 8: from the
// top down), the polarity (bit 9: bipolar) and the curve (bits 10-15:
// linear, concave, convex, switch).

#include <array>
#include <cstdint>

// Whether the source is note-on velocity on one of the four curves, or no
// controller at all.
bool IsVelocitySource(uint16_t source);
bool IsNoSource(uint16_t source);

// A velocity source's output at the velocity, which stands at velocity / 128
// of its range as players take it: 0..1 when unipolar, -1..1 when bipolar;
// 1 for no source. The concave curve is the attenuation curve of the
// standard's velocity to volume: -20/96 log10 of the share's square, so
// that 96 dB along it leave an amplitude of the input squared; the convex
// curve is its mirror.
double VelocitySourceOutput(uint16_t source, int velocity);

// One modulator of a zone from note-on velocity to initialFilterFc: its
// source, amount source (none or velocity), transform (0 linear, 2
// absolute value) and amount in cents. Two are of the same identity when
// their sources and amount sources are the same.
struct VelocityCutoffModulator {
    uint16_t source = 0, amountSource = 0, transform = 0;
    int32_t amount = 0;
    bool SameIdentity(const VelocityCutoffModulator& other) const
    {
        return source == other.source && amountSource == other.amountSource;
    }
    // Its move of the cutoff in cents at the velocity.
    double Cents(int velocity) const;
    bool operator==(const VelocityCutoffModulator&) const = default;
};

// The velocity to cutoff modulator every zone has unless it names one of
// the same identity: the cutoff falls by 2400 cents times
// (1 - velocity / 128).
constexpr VelocityCutoffModulator DefaultVelocityToCutoff{0x0102, 0, 0, -2400};

// The velocity to cutoff modulators that act on one zone, each identity
// once.
struct VelocityCutoffModulators {
    // Far more than a bank gives a zone; a modulator beyond is left out.
    static constexpr int Capacity = 8;
    std::array<VelocityCutoffModulator, Capacity> modulators{};
    int count = 0;

    // The modulator takes the place of one of its identity or joins the
    // others: how an instrument's local zone overrides its global zone,
    // which overrides the default. False when it finds no place.
    bool Replace(const VelocityCutoffModulator& modulator);
    // The modulator's amount adds to one of its identity, or it joins the
    // others: how a preset's modulators act on the instrument's.
    bool Add(const VelocityCutoffModulator& modulator);
    // The cutoff's move in cents at the velocity, summed over the
    // modulators.
    double VelocityCents(int velocity) const;
    bool operator==(const VelocityCutoffModulators&) const = default;
};
