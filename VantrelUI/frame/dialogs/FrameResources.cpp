#include "VantrelUI/frame/dialogs/FrameResources.h"

#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"

FrameResources::FrameResources(int32_t pictureMap, int32_t fontMap)
{
    // A box never opens a window system of its own: a host rendering
    // without a screen keeps answering on stderr.
    if (OV::UIA::FindNativeConnection() == nullptr || OV::UIA::GetModule() == nullptr)
        return;
    container_.Open(pictureMap, fontMap);
}

FrameResources::~FrameResources()
{
    if (container_.IsOpen())
        container_.Close();
}
