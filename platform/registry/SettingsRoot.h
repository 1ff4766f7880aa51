#pragma once
// Where the two roots of the settings live. The user root stands for the
// user's "Software\Orvale" key, the machine root for the machine's
// "SOFTWARE\Orvale" key; each root folder holds one settings file with every
// key below it.

#include <string>

namespace registry {

enum class Root {
    User,
    Machine,
};

// The user root: $VANTREL_SETTINGS_DIR when set, else
// $XDG_CONFIG_HOME/Orvale (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/Orvale, else the same below the account's home folder.
// The machine root: $VANTREL_MACHINE_SETTINGS_DIR when set, else
// /etc/xdg/Orvale. Empty when no folder can be found.
std::string RootFolder(Root root);

} // namespace registry
