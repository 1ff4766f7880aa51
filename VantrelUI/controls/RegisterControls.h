#pragma once
// Registers the editor's own custom control types with the widget library
// under the names its forms use. The global start-up runs it after the scope
// and before the library's other built-in types.

void RegisterCustomControls();
