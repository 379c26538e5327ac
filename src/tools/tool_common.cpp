// Shared pieces of the vlm commands.
#include "tools/tool_common.h"

#include <fstream>
#include <iterator>

namespace vlm {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace vlm
