/*
 * These tests drive the saved state of the plug-in at two levels. The first puts a Synth over a
 * small processor whose state differs at each serialisation, so the bytes show how often the state
 * was made and when a made one was reused. The others go through KitHost and the kit's entries,
 * where a chunk begins with its own total size and must come back unchanged from a second
 * instance. The last also depends on the order of calls, restoring a chunk before the host sets
 * the first rate.
 */
#include "ab/src/PlugInDescription.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "rtas/Synth.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A plug-in whose state changes with every serialisation: n + 3 bytes of n.
class CountingPlugIn final : public OV::AB::PlugIn {
public:
    float GetParameter(int32_t) override { return 0.0f; }
    void SetParameter(int32_t, float, int32_t) override {}
    void GetParameterName(int32_t, int32_t capacity, char* text) override { OV::AB::CopyText("", text, capacity); }
    bool GetState(OV::GP::BinaryWriter& writer) override
    {
        // The count rises before it is used, so the first call writes four bytes of 1, the second
        // five bytes of 2 and the third six of 3: length and content both tell which call made a
        // state.
        ++serialisations;
        std::vector<uint8_t> bytes(size_t(serialisations + 3), uint8_t(serialisations));
        writer.WriteBytes(bytes.data(), bytes.size());
        return true;
    }
    int serialisations = 0;
};

class HoldingProcessor final : public OV::AB::Processor {
public:
    void ProcessAudio(float* const*, float* const*, int32_t, int32_t, int32_t) override {}
    OV::AB::PlugIn* GetPlugIn() override { return &plugIn; }
    CountingPlugIn plugIn;
};

// Copies the first four bytes in the machine's own byte order, so the chunk must hold at least
// four; memcpy needs no alignment of the buffer.
uint32_t TotalOf(const std::vector<uint8_t>& chunk)
{
    uint32_t total = 0;
    std::memcpy(&total, chunk.data(), sizeof total);
    return total;
}

} // namespace

TEST(StateChunk, TheStateIsMadeOnceForTheSizeAndTheSaveThatFollows)
{
    OV::RTAS::Synth synth(0, 2);
    auto* processor = new HoldingProcessor;
    synth.SetProcessor(processor);
    // Asking the size makes the first state, four bytes of 1, which the save below must hand out
    // without a second serialisation.
    ASSERT_EQ(synth.GetStateSize(), 4);
    std::vector<uint8_t> state(16, 0xEE);
    EXPECT_EQ(synth.SaveState(state.data(), 4), 4);
    EXPECT_EQ(processor->plugIn.serialisations, 1);
    EXPECT_EQ(state, (std::vector<uint8_t>{1, 1, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                           0xEE, 0xEE}));
    // A save without a size question makes the state itself; one that does
    // not fit writes nothing.
    std::fill(state.begin(), state.end(), 0xEE);
    // This save makes the second state, five bytes of 2, one more than the four offered.
    EXPECT_EQ(synth.SaveState(state.data(), 4), -1);
    EXPECT_EQ(state, std::vector<uint8_t>(16, 0xEE));
    // The refused state is not kept for this call: a third is made, six bytes of 3, which brings
    // the count to 3.
    EXPECT_EQ(synth.SaveState(state.data(), 16), 6);
    EXPECT_EQ(processor->plugIn.serialisations, 3);
}

TEST(StateChunk, GetSetGetKeepsTheBytesAndRefusesSizesOutsideTheChunk)
{
    KitHost host;
    KitProcessHandle* first = host.Create();
    ASSERT_NE(first, nullptr);
    int32_t size = host.kit.GetChunkSize(first);
    ASSERT_GE(size, 56);
    std::vector<uint8_t> chunk(static_cast<size_t>(size));
    ASSERT_EQ(host.kit.GetChunk(first, chunk.data(), size), size);
    EXPECT_EQ(TotalOf(chunk), uint32_t(size));
    // Bytes 24 to 37 hold a name as a length byte, 13, followed by its 13 characters.
    EXPECT_EQ(std::string(chunk.begin() + 24, chunk.begin() + 38), std::string("\x0d") + "plug settings");
    // A chunk buffer one byte too small takes nothing.
    if (size > 56) {
        std::vector<uint8_t> small(static_cast<size_t>(size) - 1);
        EXPECT_LT(host.kit.GetChunk(first, small.data(), size - 1), 0);
    }

    KitProcessHandle* second = host.Create();
    ASSERT_EQ(host.kit.SetChunk(second, chunk.data(), size), KitNoError);
    std::vector<uint8_t> again(size_t(host.kit.GetChunkSize(second)));
    ASSERT_EQ(host.kit.GetChunk(second, again.data(), int32_t(again.size())), int32_t(again.size()));
    EXPECT_EQ(again, chunk);

    // Only the leading total is falsified, each time in a fresh copy: 0 and 55 lie below the least
    // size of 56, and size + 1 claims more than the buffer handed over.
    for (uint32_t claimed : {0u, 55u, uint32_t(size) + 1}) {
        std::vector<uint8_t> bad = chunk;
        std::memcpy(bad.data(), &claimed, sizeof claimed);
        EXPECT_NE(host.kit.SetChunk(second, bad.data(), size), KitNoError) << claimed;
    }
    // Three bytes cannot even hold the four-byte total.
    EXPECT_NE(host.kit.SetChunk(second, chunk.data(), 3), KitNoError);
    // A state the plug-in could not restore is no success either.
    std::vector<uint8_t> cut = chunk;
    // For a size of 256 the claim is 56 + 100 = 156, inside the bounds tested above, so the
    // refusal has to come from restoring a state cut short.
    uint32_t half = 56 + uint32_t(size - 56) / 2;
    std::memcpy(cut.data(), &half, sizeof half);
    EXPECT_NE(host.kit.SetChunk(second, cut.data(), size), KitNoError);
    // The flag is still set from the chunk accepted earlier; the refusals after it do not clear
    // it.
    EXPECT_TRUE(KitHost::EngineOf(second)->stateRestored);
}

TEST(StateChunk, TheChunkListEndsWithThePlugInsOwn)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    OV::RTAS::NativeRtasProcess* native = KitHost::Native(process);
    EXPECT_EQ(native->GetNumChunks(), 1);
    // Chunk indices count from 1, so the index equal to the count is the last.
    EXPECT_EQ(native->GetChunkID(1), OV::AB::GetPlugInSignature());
    bool equal = false;
    EXPECT_EQ(native->CompareChunk(nullptr, 0, &equal), 0);
    EXPECT_TRUE(equal);
}

// The engine is prepared when the host first sets the rate: a state the host
// restored before that stays as it came, the outputs of the state included;
// without one the engine takes the default outputs.
TEST(StateChunk, AStateRestoredBeforeTheFirstRateIsNotReplacedByTheDefaults)
{
    KitHost host;
    KitProcessHandle* first = host.Create();
    host.kit.SetSampleRate(first, 44100);
    // The marker is set after the rate, since the first rate would put the default outputs in its
    // place.
    KitHost::EngineOf(first)->rack.outputs[0].name = String("restored main");
    std::vector<uint8_t> chunk(size_t(host.kit.GetChunkSize(first)));
    ASSERT_EQ(host.kit.GetChunk(first, chunk.data(), int32_t(chunk.size())), int32_t(chunk.size()));

    KitProcessHandle* restored = host.Create();
    ASSERT_EQ(host.kit.SetChunk(restored, chunk.data(), int32_t(chunk.size())), KitNoError);
    host.kit.SetSampleRate(restored, 44100);
    EXPECT_STREQ(KitHost::EngineOf(restored)->rack.outputs[0].name.Text(), "restored main");

    // An instance given the rate but no chunk shows that the marker can only have come from the
    // restored state.
    KitProcessHandle* fresh = host.Create();
    host.kit.SetSampleRate(fresh, 44100);
    EXPECT_STRNE(KitHost::EngineOf(fresh)->rack.outputs[0].name.Text(), "restored main");
}
