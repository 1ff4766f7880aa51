#pragma once
// How the wave editor's controls find the zone they show: two getters that
// the hosting form sets, asked on every paint and every event, so that no
// control keeps a pointer into the model across an edit. The zone is the
// instrument's current zone at the edit address, and it must have a sample.

#include <cstdint>

class Engine;
class Instrument;
class Sample;
class Zone;

struct WaveZoneSource {
    using EngineGetter = Engine* (*)(void* context);
    using AddressGetter = int32_t (*)(void* context);

    void* context = nullptr;
    EngineGetter engineGetter = nullptr;
    AddressGetter addressGetter = nullptr;
};

// What one paint or event works on. The frames per pixel is the zone's
// zoom, at least 1: a stored zoom below that would divide by zero.
struct WaveZone {
    Engine* engine = nullptr;
    int32_t address = -1;
    Instrument* instrument = nullptr;
    int32_t zoneIndex = -1;
    Zone* zone = nullptr;
    Sample* sample = nullptr;
    int32_t framesPerPixel = 1;
    double rateFactor = 1.0;

    // A zone position's pixel relative to the display's left edge:
    // trunc(p × rate factor ÷ zoom), held to the 32-bit range.
    int64_t PixelOf(int64_t position) const;
    // A mouse distance in pixels as a position distance:
    // trunc(zoom × factor ÷ rate factor × pixels), held likewise.
    int64_t PositionsOf(int64_t pixels, double factor) const;
    // The instrument shows the current loop's seam: its loop edit mode is
    // on and the zone's current loop is a sustained one.
    bool InLoopView() const;
};

// The instrument's loop edit mode is on and the zone's current loop is a
// sustained one: the wave editor shows that loop's seam.
bool ShowsLoopView(const Instrument& instrument, const Zone& zone);
// A rate factor the positions can be scaled by: finite and above 0.
bool UsableRateFactor(double rateFactor);

// The instrument at the edit address (0..8191) when one is stored there;
// null otherwise.
// The engine the source names, or null.
Engine* WaveEngine(const WaveZoneSource& source);
Instrument* ResolveWaveInstrument(const WaveZoneSource& source, Engine*& engine, int32_t& address);
// False, with nothing filled in that can be used, when the address is
// outside 0..8191, the slot holds no instrument, no zone is current, the
// index is past the zone list, the zone has no sample or the sample's rate
// factor is unusable.
bool ResolveWaveZone(const WaveZoneSource& source, WaveZone& out);
