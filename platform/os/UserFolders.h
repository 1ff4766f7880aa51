#pragma once
// The user's own folders as the desktop names them: the XDG user
// directories ("$XDG_CONFIG_HOME/user-dirs.dirs", else "~/.config/..."),
// each falling back to its usual place under the home folder.

#include <string>
#include <string_view>

namespace os {

enum class UserFolder { Desktop, Documents };

// The folder's value in a user-dirs.dirs text ("$HOME" at its start
// replaced by home); empty when the text does not set it.
std::string ParseUserDirs(std::string_view text, UserFolder folder, const std::string& home);

// The folder of this user when it exists as a folder, else empty: the
// user-dirs.dirs value, or "~/Desktop" and "~/Documents" when that file
// does not set it.
std::string FindUserFolder(UserFolder folder);

} // namespace os
