#pragma once
// The modulators of a SoundFont zone that the conversion maps, as the
// standard combines them, and what their sources give: those that move the
// filter's cutoff or the attenuation by the note-on velocity, those by
// which the modulation wheel, channel pressure or another MIDI controller
// deepen the swing of the pitch by either LFO, and those by which they
// attenuate the zone, along any of the standard's curves.
//
// A source is written as a 16-bit word: the controller's index (bits 0-6),
// whether that is a MIDI controller (bit 7), the direction (bit 8: from the
// top down), the polarity (bit 9: bipolar) and the curve (bits 10-15:
// linear, concave, convex, switch).

#include "converter/model/ValueCurves.h"

#include <array>
#include <cstdint>

// The generators the mapped modulators move: modLfoToPitch, vibLfoToPitch,
// initialFilterFc and initialAttenuation.
enum : uint16_t {
    ModulatedModLfoPitch = 5,
    ModulatedVibratoDepth = 6,
    ModulatedCutoff = 8,
    ModulatedAttenuation = 48
};

// The two controllers whose modulators deepen an LFO's swing of the pitch:
// the modulation wheel (MIDI controller 1) and channel pressure (index 13
// of the general controller palette), as the low byte of a source.
enum : uint16_t { WheelController = 0x81, PressureController = 0x0D };

// Whether the source is note-on velocity on one of the four curves, or no
// controller at all.
bool IsVelocitySource(uint16_t source);
bool IsNoSource(uint16_t source);
// Whether the source is the modulation wheel or channel pressure, on any
// curve, in either direction and of either polarity.
bool IsWheelOrPressure(uint16_t source);
// Whether the source is a MIDI controller other than the modulation wheel
// that the standard lets a modulator name: any but 0, 6, 32-63, 98-101
// and 120-127.
bool IsOtherMidiController(uint16_t source);
// Whether the source is one of the controllers whose modulators the
// conversion follows: the modulation wheel, channel pressure or another
// MIDI controller.
bool IsMappedController(uint16_t source);
// Whether a MIDI player starts the source's controller anywhere but 0:
// the volume (at 100), the balance and the pan (64), expression (127) and
// the sound controllers 70-79 (64).
bool StartsAbove0InPlayers(uint16_t source);
// Whether the source's curve is one the standard defines: linear,
// concave, convex or switch.
bool HasDefinedCurve(uint16_t source);

// A velocity source's output at the velocity, which stands at velocity / 128
// of its range as players take it: 0..1 when unipolar, -1..1 when bipolar;
// 1 for no source. The concave curve is the attenuation curve of the
// standard's velocity to volume: -20/96 log10 of the share's square, so
// that 96 dB along it leave an amplitude of the input squared; the convex
// curve is its mirror.
double VelocitySourceOutput(uint16_t source, int velocity);
// A source's output at a value of 0..127 along the standard's curve
// tables: the line and the switch at value / 128, the concave and convex
// curves over value / 127, the steps of the tables, which reach their top
// at 127.
double SevenBitSourceOutput(uint16_t source, int value);
// The same on the attenuation's scale, 1 for no source. So the default's
// 960 centibels leave an amplitude of (velocity / 127) squared, none at
// full velocity.
double VelocityAttenuationOutput(uint16_t source, int velocity);

// One modulator of a zone: its source, destination (a generator), amount
// source (none, or velocity for the cutoff's), transform (0 linear, 2
// absolute value) and amount in cents, and where its record lies in the
// structure buffer (-1 for a default), so that what is said of a record is
// said once however many zones it acts on. Two are of the same identity
// when their sources, destinations and amount sources are the same, and
// equal when they act alike, wherever their records lie.
struct SoundFontModulator {
    uint16_t source = 0, destination = 0, amountSource = 0, transform = 0;
    int32_t amount = 0;
    int32_t record = -1;
    bool SameIdentity(const SoundFontModulator& other) const
    {
        return source == other.source && destination == other.destination && amountSource == other.amountSource;
    }
    // A velocity modulator's move of its destination in cents at the
    // velocity.
    double Cents(int velocity) const;
    // A velocity modulator's attenuation in centibels at the velocity.
    double Centibels(int velocity) const;
    bool operator==(const SoundFontModulator& other) const
    {
        return SameIdentity(other) && transform == other.transform && amount == other.amount;
    }
};

// The standard's default modulators that the conversion maps, which every
// zone has unless it names one of the same identity: the cutoff falls by
// 2400 cents times (1 - velocity / 128), the modulation wheel and channel
// pressure each deepen the vibrato by up to 50 cents, and the velocity
// attenuates by 960 centibels along the falling concave curve.
constexpr SoundFontModulator DefaultVelocityToCutoff{0x0102, ModulatedCutoff, 0, 0, -2400};
constexpr SoundFontModulator DefaultWheelToVibrato{WheelController, ModulatedVibratoDepth, 0, 0, 50};
constexpr SoundFontModulator DefaultPressureToVibrato{PressureController, ModulatedVibratoDepth, 0, 0, 50};
constexpr SoundFontModulator DefaultVelocityToAttenuation{0x0502, ModulatedAttenuation, 0, 0, 960};
constexpr std::array<SoundFontModulator, 4> DefaultModulators{DefaultVelocityToCutoff, DefaultWheelToVibrato,
                                                              DefaultPressureToVibrato,
                                                              DefaultVelocityToAttenuation};

// Whether the conversion's following of the modulator is decided on the
// sum of the instrument's and the preset's modulators of its identity, as
// the standard adds them: a controller's onto the attenuation, on a curve
// the standard defines and of no amount source, whose amount's sign and
// transform decide whether it only takes level away. Until then it takes
// none of a zone's places.
bool JudgedOnItsSum(const SoundFontModulator& modulator);

// The modulators that act on one zone, each identity once.
struct SoundFontModulators {
    // The places of the modulators the conversion follows: the defaults and
    // far more than a bank gives a zone; a modulator beyond is left out.
    // Those judged on their sum are held in as many places of their own
    // beside them until the sum is known, so that neither kind keeps the
    // other out.
    static constexpr int Capacity = 12;
    static constexpr int Room = 2 * Capacity;
    std::array<SoundFontModulator, Room> modulators{};
    int count = 0;

    // The modulator takes the place of one of its identity or joins the
    // others: how an instrument's local zone overrides its global zone,
    // which overrides the defaults. False when it finds no place.
    bool Replace(const SoundFontModulator& modulator);
    // The modulator's amount adds to one of its identity, or it joins the
    // others: how a preset's modulators act on the instrument's.
    bool Add(const SoundFontModulator& modulator);
    // Whether a modulator that is not of an identity held yet finds a place
    // among those of its kind.
    bool HasPlaceFor(const SoundFontModulator& modulator) const;
    // Those on the destination.
    SoundFontModulators On(uint16_t destination) const;
    // The cutoff's move in cents at the velocity, summed over its
    // modulators from velocity.
    double VelocityCents(int velocity) const;
    // The attenuation in centibels at the velocity, summed over its
    // modulators from velocity.
    double VelocityCentibels(int velocity) const;
    bool operator==(const SoundFontModulators&) const = default;
};

// A controller's move of a destination in cents, summed over the
// modulators that give it: from its bottom to its top, along a straight
// line from the controller's 0 to its 127 where every modulator runs
// straight or stays still, else along the table's response (0 at the
// bottom, 1 at the top), the lowest sum the bottom and the highest the top.
struct ControllerMove {
    double bottom = 0.0, top = 0.0;
    bool straight = true;
    ControllerTable table;
    // The table to write the move along: none for a straight one.
    const ControllerTable* Table() const { return straight ? nullptr : &table; }
};

// A controller's move of a destination at each of its values 0..127, in
// cents or centibels: the sum of its modulators' amounts times their
// sources' outputs along the standard's curve tables.
using ControllerSum = std::array<double, CMod::TableSize>;
ControllerSum ControllerSumOf(const SoundFontModulators& modulators, uint16_t controller, uint16_t destination);

// The move of the destination by the controller (the low byte of a
// source: WheelController, PressureController or another MIDI
// controller's). A modulator's transform 2 takes the absolute value
// of its output: on a unipolar line or switch the amount's size, on a
// bipolar line a vee, on a bipolar switch a constant.
ControllerMove ControllerMoveOf(const SoundFontModulators& modulators, uint16_t controller, uint16_t destination);

// The moves of a MIDI controller other than the wheel (its index 0..127)
// onto the modulation LFO's pitch and onto the vibrato's depth.
struct OtherControllerMoves {
    int controller = 0;
    ControllerMove modLfo, vibrato;
};

// The moves the conversion writes: the modulation wheel and channel
// pressure onto the modulation LFO's pitch and onto the vibrato's depth,
// and those of the other MIDI controllers the zone's modulators name, in
// the order they first name them.
struct ControllerMoves {
    ControllerMove modWheel, modPressure, wheel, pressure;
    std::array<OtherControllerMoves, SoundFontModulators::Capacity> others{};
    int otherCount = 0;
};
ControllerMoves ControllerMovesOf(const SoundFontModulators& modulators);

// Whether a modulator's centibels onto the attenuation stay at 0 or above
// at every value of its source: one of no amount, of the absolute value
// (or of a transform the standard does not define, which moves nothing),
// or a unipolar one of a positive amount. Such a controller only takes
// level away from the zone's own.
bool NeverLowersAttenuation(const SoundFontModulator& modulator);

// The controllers (the low byte of a source: the modulation wheel, channel
// pressure or another MIDI controller) that a zone's modulators onto the
// attenuation name, in the order they first name them.
struct AttenuatingControllers {
    std::array<uint16_t, SoundFontModulators::Room> controllers{};
    int count = 0;
};
AttenuatingControllers AttenuatingControllersOf(const SoundFontModulators& modulators);
