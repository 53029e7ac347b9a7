#pragma once
// The data folder stands in for the program's own folder: "customize/", "brokers/", "log/"
// and "sounds/" lie in it and the program changes into it, so every relative path holds.

#include <string>
#include <vector>

// "--data DIR" (or "--data=DIR") of the arguments, else $XDG_DATA_HOME/qxTrader, else
// $HOME/.local/share/qxTrader. Empty when none can be formed.
std::string ChooseDataFolder(const std::vector<std::string>& args);

// Makes the folder on first start, seeded with a copy of `defaultsFolder` (files that are
// already there are kept), and its "log" and "customize" folders. False with `error` set
// when the folder cannot be made or seeded.
bool PrepareDataFolder(const std::string& folder, const std::string& defaultsFolder, std::string* error);
