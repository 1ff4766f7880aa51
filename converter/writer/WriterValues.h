#pragma once
// Small helpers the patch writer shares with the first-generation patch
// reader: the engine's filter-cutoff response, the parameter lists inside
// patch text, decimal points, and sample paths relative to a patch file.
#include "converter/text/TextUtil.h"

#include <string>
#include <string_view>

// e^x by its Taylor polynomial up to the eighth power (exactly 1 near 0).
float ExpPoly8(float x);
// The engine's normalised cutoff x (0..1) as a normalised angular
// frequency for a filter model 0..9 (outside it, the nearest model).
float EngineCutoffToOmega(float x, int sampleRate, int filterModel);
// The frequency in Hz where the engine's filter of that model puts the
// cutoff x. The angle above is the half angle of the engine's frequency
// transformation: the cutoff in radians per sample is twice it (within the
// 0.3 % the transformation's own factor takes off), so the top of the
// curve reaches the Nyquist frequency.
double EngineCutoffHertz(float x, int sampleRate, int filterModel);

// The resonant peak of the engine's two-pole low-pass at a resonance
// written as step / 127 (0..127): its height above the gain at DC, in dB,
// and its place, tan(w/2) at the peak over tan(w/2) at the cutoff the
// curve above gives (0 where the response falls from DC on, without a
// peak). Both are the same at every cutoff: the engine moves one section
// there by a frequency transformation, which keeps the heights of the
// response and scales tan(w/2).
struct ResonancePeak {
    double decibels = 0.0;
    double place = 0.0;
};
ResonancePeak EngineLowpassPeak(int step);

// The hertz an LFO written at the frequency given runs at in the engine:
// the engine holds the written frequency f to 0.02 .. 210 Hz, keeps the
// speed x = (ln(8 f) + 2.74) / 10.695, held to 0..1, and runs it at
// 0.125 E(10.695 x - 2.74), E the polynomial above, which falls short of
// the exponential the more the faster the LFO (2.7 % at 8.176 Hz).
double EngineLfoHertz(float written);
// The frequency to write for an LFO that runs at the hertz given, within the
// engine's range of 0.02 to 210 Hz written (the ends beyond it).
float LfoFrequencyFor(double hertz);
// The slowest and the fastest an LFO runs at: the runs of the written
// range's ends (about 0.02 and 141 Hz).
double SlowestLfoHertz();
double FastestLfoHertz();

// The characters between the "<" at position (0-based) and the next ">";
// empty when there is no "<" there.
std::u16string GetTagText(std::u16string_view text, std::size_t position);
// The parameter list of the element whose "<" stands at position: each
// "<V name=... value=..." line as a name and a value, each other tag inside
// as an empty name with the tag's text as value. Both lists are cleared
// first; an element without its closing tag reads as empty lists.
void ReadParameterList(std::u16string_view text, std::size_t position, TextList& names, TextList& values);
// Replaces that element by a new rendering of the lists: the opening tag,
// one line per entry (a parameter line, or "<" value ">" for an empty name)
// and the closing tag, each line ended by CR LF. Nothing changes when the
// element has no closing tag.
void WriteParameterList(std::u16string& text, std::size_t position, const TextList& names, const TextList& values);

std::u16string NormalizeDecimalPoint(std::u16string_view text);

// The path of target relative to the folder of base, both "\" paths; the
// target unchanged when their first components differ (ignoring case).
// With count, the number of folders to climb is stored there instead of
// being written as "..\" steps.
std::u16string MakeRelativePath(std::u16string_view target, std::u16string_view base, int* count = nullptr);
