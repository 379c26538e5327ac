// Where the front end finds the content pack: the file named on the command
// line, else velmora.vlm in the current directory, next to the executable,
// then in the installed data folder. main calls it before the machine starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace frontend {

constexpr const char* kPackName = "velmora.vlm";

// The folders searched, in order, for a program at `executable` (its own path);
// `installed_data_dir` is the data folder the build was configured with.
std::vector<std::string> PackSearchDirs(const std::string& executable, const std::string& installed_data_dir);

// The pack to use: `named` when it is a readable file, else the first
// velmora.vlm found in `dirs`. `looked_in` receives every place tried.
std::optional<std::string> FindPack(const std::string& named, const std::vector<std::string>& dirs,
                                    std::vector<std::string>& looked_in);

// This program's own path (/proc/self/exe), or argv0 when that is unknown.
std::string ExecutablePath(const char* argv0);

}  // namespace frontend
