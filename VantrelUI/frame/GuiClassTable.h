#pragma once
// The editor's form classes and control types, as one table of (registry,
// name, creator) entries that the start-up hands to the widget library's
// registries. Each registry receives its names in the table's order, and
// the registries search in registration order. A class keeps its creator
// (and, where it is named by it, its type-name function) beside itself;
// the table only lists them.

#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <span>

enum class GuiRegistry {
    FormClass,
    ControlType,
    // A control type named by its class's type-name function.
    ControlTypeFromGetter,
};

struct GuiClassEntry {
    GuiRegistry registry;
    // Null for an entry named by its type-name function.
    const char* name;
    OV::VGX::ControlTypeNameGetter typeName;
    OV::VGX::FormCreator createForm;
    OV::VGX::ControlCreator createControl;

    // The name the registry receives.
    const char* Name() const { return typeName != nullptr ? typeName() : name; }
};

std::span<const GuiClassEntry> GetGuiClassTable();

// Registers every entry of the table once, in its order.
void RegisterFormsAndControls();
