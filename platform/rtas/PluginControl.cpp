/*
 * Forwards the continuous mapping to the kit's table functions; GetName takes the longest name
 * because std::string stops at the first zero.
 */
#include "platform/rtas/PluginControl.h"

#include "platform/rtas/PlugInKitTable.h"

int32_t ContinuousToControlValue(double value) { return KitContinuousToControl(value); }

double ControlValueToContinuous(int32_t value) { return KitControlToContinuous(value); }

std::string CPluginControl::GetName() const { return info_.names != nullptr ? std::string(info_.names) : std::string(); }
