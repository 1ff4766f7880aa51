/*
 * Turns an SfFile description into the bytes of a SoundFont 2 file. BuildSoundFont lays out the
 * sample data and its headers, has WriteLevel fill the tables for presets and for instruments, and
 * wraps the results in chunks and lists through Writer. Writer is where chunks are left out or
 * given a false size; the index and position overrides act where the records are written.
 */
#include "tests/converter/SoundFontBuilder.h"

#include <algorithm>

namespace {

void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A fixed field of 20 bytes: shorter names are filled with NULs, and a name of 20 or more
// characters fills it with no NUL at the end.
void PutName(std::string& out, const std::string& name)
{
    std::string field = name.substr(0, 20);
    field.resize(20, '\0');
    out += field;
}

struct Writer {
    const SfFile& file;

    std::string Chunk(const std::string& id, const std::string& body) const
    {
        if (file.omit.count(id))
            return {};
        std::string out = id;
        auto delta = file.sizeDelta.find(id);
        // Just the stated size changes, the body stays whole: a body of 46 bytes with a delta of
        // -2 is written as 44 followed by 46 bytes.
        Put32(out, static_cast<uint32_t>(body.size() + (delta == file.sizeDelta.end() ? 0 : delta->second)));
        out += body;
        // RIFF chunks start at even offsets, so an odd body gets a pad byte that the stated size
        // leaves out.
        if (body.size() % 2)
            out += '\0';
        return out;
    }

    std::string List(const std::string& type, const std::string& body) const
    {
        if (file.omit.count(type))
            return {};
        return Chunk("LIST", type + body);
    }
};

// Header, bag, modulator and generator chunks of presets or instruments.
void WriteLevel(const std::vector<SfItem>& items, bool presets, std::string& headers, std::string& bags,
                std::string& modulators, std::string& generators)
{
    // Running counts over the whole level. An item or zone stores the count at its start, and its
    // records end where the next one's begin.
    uint32_t bag = 0, generator = 0, modulator = 0;
    for (const SfItem& item : items) {
        PutName(headers, item.name);
        if (presets) {
            Put16(headers, item.program);
            Put16(headers, item.bank);
        }
        Put16(headers, item.bagIndex.value_or(static_cast<uint16_t>(bag)));
        if (presets)
            headers += std::string(12, '\0');
        for (const SfZone& zone : item.zones) {
            Put16(bags, generator);
            Put16(bags, zone.modulatorIndex.value_or(static_cast<uint16_t>(modulator)));
            for (const SfModulator& m : zone.modulators) {
                Put16(modulators, m.source);
                Put16(modulators, m.destination);
                Put16(modulators, static_cast<uint16_t>(m.amount));
                Put16(modulators, m.amountSource);
                Put16(modulators, m.transform);
                ++modulator;
            }
            for (const SfGenerator& g : zone.generators) {
                Put16(generators, g.number);
                Put16(generators, static_cast<uint16_t>(g.amount));
                ++generator;
            }
            ++bag;
        }
    }
    // The closing record carries the final counts, which gives the last item and the last zone
    // their end. Its size must match the others: 20 + 2 + 2 + 2 + 12 = 38 bytes for presets, 20 +
    // 2 = 22 for instruments.
    PutName(headers, presets ? "EOP" : "EOI");
    if (presets)
        headers += std::string(4, '\0');
    Put16(headers, bag);
    if (presets)
        headers += std::string(12, '\0');
    Put16(bags, generator);
    Put16(bags, modulator);
    modulators += std::string(10, '\0');
    generators += std::string(4, '\0');
}

} // namespace

SfSample SfRamp(const std::string& name, int n, uint32_t loopStart, uint32_t loopEnd)
{
    SfSample sample;
    sample.name = name;
    for (int i = 0; i < n; ++i)
        sample.points.push_back(static_cast<int16_t>(i * 37 - 1000));
    sample.loopStart = loopStart;
    sample.loopEnd = loopEnd;
    return sample;
}

std::string BuildSoundFont(const SfFile& file)
{
    const Writer w{file};
    std::string points, lowBytes, headers;
    for (const SfSample& sample : file.samples) {
        // Positions count points from the start of the whole sample data, hence the bytes halved.
        // With samples of 80 and 50 points the second starts at 80 + 46 = 126, past the first
        // one's silent points.
        const auto start = static_cast<uint32_t>(points.size() / 2);
        for (int16_t point : sample.points)
            Put16(points, static_cast<uint16_t>(point));
        for (std::size_t i = 0; i < sample.points.size(); ++i)
            lowBytes += static_cast<char>(i < sample.lowBytes.size() ? sample.lowBytes[i] : 0);
        const auto end = static_cast<uint32_t>(points.size() / 2);
        // 92 bytes are 46 silent points; the low bytes get 46 as well, so that both chunks stay in
        // step.
        points += std::string(92, '\0');
        lowBytes += std::string(46, '\0');
        PutName(headers, sample.name);
        Put32(headers, sample.start.value_or(start));
        Put32(headers, sample.end.value_or(end));
        Put32(headers, sample.startLoop.value_or(start + sample.loopStart));
        Put32(headers, sample.endLoop.value_or(start + sample.loopEnd));
        Put32(headers, sample.rate);
        headers += static_cast<char>(sample.pitch);
        headers += static_cast<char>(sample.correction);
        Put16(headers, sample.link);
        Put16(headers, sample.type);
    }
    // The min keeps the subtraction from wrapping below zero when the shortfall is larger than the
    // data.
    lowBytes.resize(lowBytes.size() - std::min(lowBytes.size(), file.sm24Shortfall));
    PutName(headers, "EOS");
    headers += std::string(26, '\0');

    std::string phdr, pbag, pmod, pgen, inst, ibag, imod, igen;
    WriteLevel(file.presets, true, phdr, pbag, pmod, pgen);
    WriteLevel(file.instruments, false, inst, ibag, imod, igen);

    std::string info = w.Chunk("ifil", std::string("\x02\x00\x04\x00", 4)) + w.Chunk("INAM", std::string("Test\0", 6));
    std::string sdta = w.Chunk("smpl", points) + (file.sm24 ? w.Chunk("sm24", lowBytes) : std::string());
    std::string pdta = w.Chunk("phdr", phdr) + w.Chunk("pbag", pbag) + w.Chunk("pmod", pmod) +
                       w.Chunk("pgen", pgen) + w.Chunk("inst", inst) + w.Chunk("ibag", ibag) +
                       w.Chunk("imod", imod) + w.Chunk("igen", igen) + w.Chunk("shdr", headers);
    return w.Chunk("RIFF", "sfbk" + w.List("INFO", info) + w.List("sdta", sdta) + w.List("pdta", pdta));
}
