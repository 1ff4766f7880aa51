#pragma once
// The modulators of a SoundFont zone that move its filter's cutoff, as the
// standard combines them, and what their sources give.
//
// A source is written as a 16-bit word: the controller's index (bits 0-6),
// whether that is a MIDI controller (bit 7), the direction (bit 8: from the
// top down), the polarity (bit 9: bipolar) and the curve (bits 10-15:
// linear, concave, convex, switch).

#include <array>
#include <cstdint>

// Note-on velocity, as a source of the general controller palette.
constexpr int NoteOnVelocityIndex = 2;

// Whether the source is note-on velocity on one of the four curves, a MIDI
// controller on one of them, or no controller at all.
bool IsVelocitySource(uint16_t source);
bool IsControllerSource(uint16_t source);
bool IsNoSource(uint16_t source);

// The source's output for a normalised input x (the controller's value over
// its range, 0 <= x < 1): 0..1 when unipolar, -1..1 when bipolar. The
// concave curve is the attenuation curve of the standard's velocity to
// volume: -20/96 log10 of the share's square, so that 96 dB along it leave
// an amplitude of the input squared; the convex curve is its mirror.
double SourceOutput(uint16_t source, double x);
// A velocity source's or no source's output at the velocity (velocity / 128
// of its range, as players take it).
double VelocitySourceOutput(uint16_t source, int velocity);

// One modulator of a zone to initialFilterFc: its source, amount source,
// transform (0 linear, 2 absolute value) and amount in cents. Two are of
// the same identity when their sources and amount sources are the same.
struct CutoffModulator {
    uint16_t source = 0, amountSource = 0, transform = 0;
    int32_t amount = 0;
    bool SameIdentity(const CutoffModulator& other) const
    {
        return source == other.source && amountSource == other.amountSource;
    }
    // Whether the cutoff's move follows velocity alone.
    bool ByVelocity() const
    {
        return IsVelocitySource(source) && (IsNoSource(amountSource) || IsVelocitySource(amountSource));
    }
    // Its move of the cutoff in cents when the sources give these outputs.
    double Cents(double sourceOutput, double amountSourceOutput) const;
    bool operator==(const CutoffModulator&) const = default;
};

// The velocity to cutoff modulator every zone has unless it names one of
// the same identity: the cutoff falls by 2400 cents times
// (1 - velocity / 128).
constexpr CutoffModulator DefaultVelocityToCutoff{0x0102, 0, 0, -2400};

// The cutoff modulators that act on one zone, each identity once.
struct CutoffModulators {
    // Far more than a bank gives a zone; a modulator beyond is left out.
    static constexpr int Capacity = 8;
    std::array<CutoffModulator, Capacity> modulators{};
    int count = 0;

    // The modulator takes the place of one of its identity or joins the
    // others: how an instrument's local zone overrides its global zone,
    // which overrides the default. False when it finds no place.
    bool Replace(const CutoffModulator& modulator);
    // The modulator's amount adds to one of its identity, or it joins the
    // others: how a preset's modulators act on the instrument's.
    bool Add(const CutoffModulator& modulator);
    bool Has(const CutoffModulator& modulator) const;
    // The cutoff's move in cents at the velocity, summed over the
    // modulators that follow velocity alone.
    double VelocityCents(int velocity) const;
    bool operator==(const CutoffModulators&) const = default;
};
