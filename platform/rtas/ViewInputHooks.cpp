/*
 * Neither body does anything, so an InputHooksAway scope changes nothing.
 */
#include "platform/rtas/ViewInputHooks.h"

void RemoveInputHooks() {}

void InstallInputHooks() {}
