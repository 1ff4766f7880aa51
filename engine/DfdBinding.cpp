/*
 * Reports the extension as not loaded, leaving Unload nothing to release.
 */
#include "engine/DfdBinding.h"

bool DfdBinding::Load() { return false; }

void DfdBinding::Unload() {}
