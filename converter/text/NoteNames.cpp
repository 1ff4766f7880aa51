/*
 * Turns keys into note names, finds note names at the end of a text, steps through the white or
 * black keys, and numbers names until they differ from those in a list. The key functions share
 * KeyClass, which places a key within its octave. The two naming functions differ in comparison
 * and in layout: one ignores ASCII case and appends a bare counter, the other compares exactly and
 * can keep to a fixed width.
 */
#include "converter/text/NoteNames.h"

#include <algorithm>

namespace {

constexpr std::u16string_view NoteLetters[12] = {u"C", u"C#", u"D", u"D#", u"E", u"F",
                                                 u"F#", u"G", u"G#", u"A", u"A#", u"B"};

// C++ remainders take the sign of the key, so 12 is added before the second remainder: -1 gives
// -1, then 11, which is B.
int KeyClass(int key) { return (key % 12 + 12) % 12; }

int DigitCount(int n) { return static_cast<int>(TextUtil::IntToString(n).size()); }

bool Contains(const TextList& list, std::u16string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

int Wrapped(int next, int start, int limit) { return limit > 0 && next > limit ? start : next; }

} // namespace

std::u16string MidiNoteToName(int key)
{
    if (key < -12 || key > 131)
        return {};
    // Adding 12 first keeps the dividend from going negative, so the division rounds down: key 60
    // gives 72 / 12 - 2 = 4, key -1 gives 0 - 2 = -2.
    int octave = (key + 12) / 12 - 2;
    return std::u16string(NoteLetters[KeyClass(key)]) + TextUtil::IntToString(octave);
}

int NoteSuffixLength(std::u16string_view name)
{
    // The letters in the order the search tries them.
    static constexpr std::u16string_view Letters[12] = {u"A", u"A#", u"B", u"C", u"C#", u"D",
                                                        u"D#", u"E", u"F", u"F#", u"G", u"G#"};
    for (std::u16string_view letter : Letters)
        for (int octave = -2; octave <= 9; ++octave) {
            std::u16string candidate = std::u16string(letter) + TextUtil::IntToString(octave);
            // At most one candidate can match, so the search order does not affect the answer:
            // "Kick C#4" ends with "C#4" but not with "C4", and gives 3.
            if (name.ends_with(candidate))
                return static_cast<int>(candidate.size());
        }
    return 0;
}

std::u16string StereoSuffix(int side) { return side == 0 ? u"-L" : side == 1 ? u"-R" : u""; }

int NextWhiteKey(int key, int start, int limit)
{
    if (key < start)
        return start;
    int n = KeyClass(key);
    // These classes have a black key right above them, so the next white key is two away: 60 goes
    // to 62, but 64 goes to 65.
    bool wholeStep = n == 0 || n == 2 || n == 5 || n == 7 || n == 9;
    return Wrapped(key + (wholeStep ? 2 : 1), start, limit);
}

int NextBlackKey(int key, int start, int limit)
{
    if (key < start)
        return start;
    // A walk from below the keyboard starts at its first key.
    if (key == -1)
        return Wrapped(0, start, limit);
    int n = KeyClass(key);
    int step = n == 3 || n == 10 ? 3 : n == 1 || n == 4 || n == 6 || n == 8 || n == 11 ? 2 : 1;
    return Wrapped(key + step, start, limit);
}

std::u16string MakeUniqueName(std::u16string_view name, TextList list, int mode)
{
    std::u16string unique(name);
    if (mode != -1)
        return unique;
    for (auto& entry : list)
        entry = TextUtil::ToLower(entry);
    // The counter is always put on the given name, not on the last try: "Pad" against "pad" and
    // "PAD1" becomes "Pad2".
    for (int counter = 1; Contains(list, TextUtil::ToLower(unique)); ++counter)
        unique = std::u16string(name) + TextUtil::IntToString(counter);
    return unique;
}

void MakeUniqueFixedName(std::u16string& name, const TextList& list, int width)
{
    const std::u16string given = name;
    for (int counter = 1; Contains(list, name); ++counter) {
        const std::u16string number = TextUtil::IntToString(counter);
        const int digits = DigitCount(counter);
        const std::u16string suffix = TextUtil::ToUpper(TextUtil::Right(2, name));
        if (width == 0)
            name = given + u" " + number;
        else if (suffix == u"-L" || suffix == u"-R")
            name = TextUtil::Left(std::max(width - digits - 2, 0), name) + u" " + number + suffix;
        else {
            std::u16string padded = name;
            // Padding puts the number in the same column for short names: "Bass" with width 8 is
            // cut to 7 characters, then gets " 1", 9 in all.
            padded.resize(std::max<std::size_t>(padded.size(), static_cast<std::size_t>(std::max(width, 0))), u' ');
            name = TextUtil::Left(std::max(width - digits, 0), padded) + u" " + number;
        }
    }
}
