// The pack file the pack targets write each input to: velmora.vlm in a
// folder of its own under the temporary directory, removed at exit. The
// first call also resets the machine, whose DOS opens the file.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/machine.h"

inline const std::string& ScratchPackPath() {
  static std::string path;
  if (path.empty()) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    path = templ + "/velmora.vlm";
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
    platform::MachineReset();
  }
  return path;
}
