// The screenshot key of the front ends (see host_keys.h).
#include "frontend/common/host_keys.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "frontend/headless/headless.h"
#include "platform/machine.h"

namespace frontend {

std::string NextScreenshotName(const std::string& folder) {
  std::error_code ec;
  // Counts up from 1 and returns the first name with no file in `folder`. If the existence check
  // fails, the name counts as free. At 99999 the name is returned even if it is taken, so the loop
  // always ends. With 001 and 002 present, it returns velmora-003.png.
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "velmora-%03d.png", n);
    if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec) || n >= 99999) return name;
  }
}

std::string SaveNextScreenshot() {
  const std::string name = NextScreenshotName();
  std::string error;
  if (!WriteScreenshotPng(name, platform::Now(), &error)) return "velmora: screenshot not saved: " + error;
  return "velmora: screenshot saved as " + name;
}

}  // namespace frontend
