/*
 * Picks the folder that holds the program's files and gets it ready on disk. The chosen path feeds
 * the preparation, which refuses an empty one, the chooser's sign that no folder could be formed.
 */
#include "platform/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ChooseDataFolder(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // A "--data" with nothing after it is passed over, and the environment decides.
        if (args[i] == "--data" && i + 1 < args.size()) return args[i + 1];
        // 7 is the length of "--data=", so "--data=/tmp/q" gives "/tmp/q".
        if (args[i].rfind("--data=", 0) == 0) return args[i].substr(7);
    }
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/qxTrader";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/qxTrader";
    return {};
}

bool PrepareDataFolder(const std::string& folder, const std::string& defaultsFolder, std::string* error) {
    std::error_code ec;
    if (folder.empty()) {
        if (error) *error = "no data folder";
        return false;
    }
    // Asked before the folder is made; afterwards it would exist in either case and the defaults
    // would not be copied.
    const bool firstStart = !fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        if (error) *error = folder + ": " + ec.message();
        return false;
    }
    if (firstStart && !defaultsFolder.empty() && fs::is_directory(defaultsFolder, ec)) {
        fs::copy(defaultsFolder, folder, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
        if (ec) {
            if (error) *error = defaultsFolder + " -> " + folder + ": " + ec.message();
            return false;
        }
    }
    for (const char* sub : {"log", "customize"}) {
        fs::create_directories(fs::path(folder) / sub, ec);
        if (ec) {
            if (error) *error = (fs::path(folder) / sub).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}
