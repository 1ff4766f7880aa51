#pragma once
// The module-wide GUI start-up and shut-down steps. The global start-up
// runs RegisterGuiClasses once, after the preferences are loaded and
// before any editor exists; the global shut-down runs UnregisterGuiClasses
// once, before the widget library's own shut-down (which empties the form
// and control registries).

// The popup-menu defaults, the form classes and control types, the file
// types with their groups, the drag formats, and the shared library menus.
void RegisterGuiClasses();
// Lets the shared library menus go, then undoes the file-type registration.
void UnregisterGuiClasses();

// The font of lists and menus from the fontSize preference: 41 for the
// large setting (1), 26 for any other value.
int GetDefaultFontId();
