// What the vlm commands share: exit codes and reading a whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // not found, damaged or refused
constexpr int kExitUsage = 2;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace vlm
