// The pack search of the front ends (see pack_search.h).
#include "frontend/common/pack_search.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace frontend {
namespace fs = std::filesystem;

namespace {

bool ReadableFile(const fs::path& p) {
  std::error_code ec;
  // Needs a regular file that this process may read. Directories, unreadable files and filesystem
  // errors all count as not found, so the search moves on to the next folder.
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> PackSearchDirs(const std::string& executable, const std::string& installed_data_dir) {
  std::vector<std::string> dirs{"."};
  // Normalises each folder and skips any already listed. For a program run as ./velmora, the
  // parent folder is ".", which is already first, so it is not searched twice.
  auto add = [&](const fs::path& dir) {
    const std::string s = dir.lexically_normal().string();
    for (const auto& d : dirs)
      if (d == s) return;
    dirs.push_back(s);
  };
  const fs::path exe_dir = fs::path(executable).parent_path();
  if (!exe_dir.empty()) {
    add(exe_dir);
    // An installed tree moved as a whole keeps its data beside bin/.
    add(exe_dir.parent_path() / "share" / "velmora");
  }
  if (!installed_data_dir.empty()) add(installed_data_dir);
  return dirs;
}

std::optional<std::string> FindPack(const std::string& named, const std::vector<std::string>& dirs,
                                    std::vector<std::string>& looked_in) {
  looked_in.clear();
  if (!named.empty()) {
    looked_in.push_back(named);
    // A pack named on the command line is the only place tried; the folders are not searched even
    // when it is missing.
    if (ReadableFile(named)) return named;
    return std::nullopt;
  }
  for (const auto& dir : dirs) {
    const fs::path p = fs::path(dir) / kPackName;
    looked_in.push_back(p.string());
    if (ReadableFile(p)) return p.string();
  }
  return std::nullopt;
}

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  // Falls back to argv0 when /proc/self/exe cannot be read, which may give a relative path or an
  // empty string.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return p.string();
  return argv0 ? std::string(argv0) : std::string();
}

}  // namespace frontend
