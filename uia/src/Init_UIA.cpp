/*
 * Checks versions first, then brings the window layer up by walking one table of start and stop
 * functions in order. A step that returns false or throws ends the walk, and the shut-down runs
 * over the same table backwards. Progress is not recorded here, so each stop function must itself
 * tell whether its start succeeded.
 */
#include "uia/src/Init_UIA.h"

#include "gp/src/Settings/Init_GP.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/graphics/DrawingSet.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/WindowClasses.h"

#include <iterator>

namespace {

constexpr const char* SourceName = "Init_UIA";
constexpr OV::GP::VersionCheckLines CheckLines = {205, 208, 211};

struct Step {
    OV::UIA::StartupStep step;
    bool (*start)();
    // Does nothing when its start did not succeed.
    void (*stop)();
};

// The key-code tables stay after the shut-down.
void KeepKeyCodeTables() {}

// The order matters twice: starts run from top to bottom, stops from bottom to top.
constexpr Step Steps[] = {
    {OV::UIA::StartupStep::KeyCodeTables, OV::UIA::BuildKeyCodeTables, KeepKeyCodeTables},
    {OV::UIA::StartupStep::DefaultFont, OV::UIA::CreateDefaultFont, OV::UIA::ReleaseDefaultFont},
    {OV::UIA::StartupStep::DrawingCaches, OV::UIA::CreateDrawingCaches, OV::UIA::ReleaseDrawingCaches},
    {OV::UIA::StartupStep::WindowClasses, OV::UIA::RegisterWindowClasses, OV::UIA::UnregisterWindowClasses},
    {OV::UIA::StartupStep::DragAndDrop, OV::UIA::SetUpDragState, OV::UIA::ReleaseDragState},
};

// While empty it compares unequal to every step, so nothing is made to fail.
std::optional<OV::UIA::StartupStep> failingStep;

// A step that failed; the start-up's handler undoes everything.
struct StepFailed {};

} // namespace

namespace OV::UIA {

void Init_UIA(uint32_t version, uint32_t build)
{
    OV::GP::CheckLibraryWords(SourceName, CheckLines, LibraryVersion, version, build);
}

void SetFailingStartupStep(std::optional<StartupStep> step) { failingStep = step; }

} // namespace OV::UIA

bool InitWindowLayer(uint32_t version, uint32_t build)
{
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::UIA::Init_UIA(version, build);
    try {
        // If DrawingCaches fails, WindowClasses and DragAndDrop never start, yet all five stops
        // run, from ReleaseDragState back to KeepKeyCodeTables.
        for (const Step& step : Steps)
            if (failingStep == step.step || !step.start())
                throw StepFailed{};
    } catch (...) {
        // Exhausted memory in a step ends here too.
        WindowLayerShutdown();
        return false;
    }
    return true;
}

void WindowLayerShutdown()
{
    for (auto step = std::rbegin(Steps); step != std::rend(Steps); ++step)
        step->stop();
}
