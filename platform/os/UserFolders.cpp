/*
 * Finds the desktop or documents folder from the XDG user-dirs.dirs file, or else from a fixed
 * name under the home folder. FindUserFolder locates and reads the file, and ParseUserDirs works
 * on its text alone. The resulting path must exist as a folder and differ from home, or the answer
 * is empty.
 */
#include "platform/os/UserFolders.h"

#include "platform/os/FileSystem.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace os {

namespace {

std::string_view KeyOf(UserFolder folder) { return folder == UserFolder::Desktop ? "XDG_DESKTOP_DIR" : "XDG_DOCUMENTS_DIR"; }

std::string_view DefaultNameOf(UserFolder folder) { return folder == UserFolder::Desktop ? "Desktop" : "Documents"; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string ParseUserDirs(std::string_view text, UserFolder folder, const std::string& home)
{
    std::string found;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline leaves nothing over, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || Trim(line.substr(0, equals)) != KeyOf(folder))
            continue;
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string path;
        // A backslash gives way to the character after it, so a\"b becomes a"b; one at the very
        // end is kept.
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                path += value[++i];
            else
                path += value[i];
        }
        // With home /home/user, $HOME/Desk becomes /home/user/Desk.
        if (path.starts_with("$HOME"))
            path = home + path.substr(5);
        // Only absolute places count; the last setting wins.
        if (path.starts_with("/"))
            found = path;
    }
    return found;
}

std::string FindUserFolder(UserFolder folder)
{
    const char* homeText = std::getenv("HOME");
    const std::string home = homeText != nullptr ? homeText : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; without HOME as well, no file is read.
    const std::string configFolder =
        config != nullptr && config[0] == '/' ? std::string(config) : home.empty() ? std::string() : home + "/.config";
    std::string path;
    if (!configFolder.empty()) {
        // A file that cannot be opened yields empty text, hence no setting.
        std::ifstream file(configFolder + "/user-dirs.dirs");
        std::stringstream text;
        text << file.rdbuf();
        path = ParseUserDirs(text.str(), folder, home);
    }
    // The default replaces only a missing setting: a configured folder that does not exist gives
    // an empty answer.
    if (path.empty() && !home.empty())
        path = home + "/" + std::string(DefaultNameOf(folder));
    // The home folder itself is what the desktop names when the user has no
    // such folder: it is no folder of its own kind.
    if (path.empty() || path == home || path == home + "/" || !IsFolder(path.c_str()))
        return {};
    return path;
}

} // namespace os
