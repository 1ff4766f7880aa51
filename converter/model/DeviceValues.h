#pragma once
// Envelope times and LFO rates as foreign samplers store them (mostly one
// byte, an index into a curve of the device's own; time cents; signed
// NN-XT time values), turned into seconds and hertz for the zone model.
// The device code is a FileType or a family code: 1 Ensoniq, 2 Akai,
// 4 E-mu Emulator III, 5 Roland, 6 Kurzweil. Pure functions: every call
// builds its table, reads one entry and drops the table.

#include <cstdint>
#include <vector>

// Bit 16 of a device code: with the NN-XT code it selects the decay and
// release curve; any other code with it set has no table.
constexpr int32_t DeviceDecayCurveFlag = 65536;

// The envelope time value of device code, in seconds: time cents for the
// SoundFont code, the NN-XT curves for its code, else the entry of the
// code's table (index clamped to it; 0.0 when the code has none).
float ConvertDeviceValue(int32_t code, int32_t value);
// Fills table with the envelope-time table of code; leaves it as it is for
// a code without one.
void BuildDeviceValueTable(int32_t code, std::vector<float>& table);
// The LFO rate value of device code, in hertz (index clamped to the table).
float ConvertDeviceLfoRate(int32_t value, int32_t code);
// Fills table with the LFO-rate table of code; every code has one.
void BuildDeviceLfoRateTable(int32_t code, std::vector<float>& table);
