#pragma once
// The name of the folder a request's conversion writes into when the
// dispatcher names one after the request: what a loop's slices, cut into
// that folder, are looked for by again.

#include <string>
#include <string_view>

// name without its extension where the extension is one of those a
// conversion's folder drops (".wav", ".rx2", ".sf2" ...), trimmed again;
// any other extension (".acd" among them) stays part of the name.
std::u16string WithoutStrippedExtension(std::u16string_view name);

// The folder named after a request of that display name: the name trimmed,
// without such an extension, made one valid path component; empty for a
// name that is empty then.
std::u16string RequestFolderName(std::u16string_view displayName);
