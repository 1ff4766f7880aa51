#pragma once
// A converter zone record as "field value" lines, and its comparison with
// a python model's lines of the same form, for the readers' mapping tests.

#include "converter/model/ZoneModel.h"

#include <string>
#include <vector>

// Ranges, tuning, loop, levels, voices, start criteria, envelopes, filter,
// glide and LFOs, the sample file and name, then "mod<i>" per modulation
// (codes, amounts on their scales and the curve's points, or "-").
std::vector<std::string> ZoneLines(const CVantrelStruct& zone);

// Every model line's field equals the zone's (numbers to single precision;
// "None" is not compared), and the zone has as many modulations as the
// model; at least minimum fields are compared.
void ExpectZoneAsModelled(const CVantrelStruct& zone, const std::vector<std::string>& want, std::size_t minimum = 50);
