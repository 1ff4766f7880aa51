// The modulation tests run after the steps of the module start-up the
// modulators rely on: the base library, the global heaps and the octave
// table.
#include "modulation/OctaveTable.h"
#include "tests/support/HeapsEnvironment.h"

namespace {

class ModulationEnvironment : public HeapsEnvironment {
public:
    void SetUp() override
    {
        HeapsEnvironment::SetUp();
        InitOctaveTable();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new ModulationEnvironment);

} // namespace
