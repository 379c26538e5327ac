// Any bytes as a headless script. The parser either takes it, with every
// command on a line of the text in order and every key or type line holding
// keys, or names the line it stopped at.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/headless/headless.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = frontend::ParseScript(text, error);
  const int lines = 1 + int(std::count(text.begin(), text.end(), '\n'));
  if (!script) {
    Check(error.rfind("script line ", 0) == 0);
    const int line = std::atoi(error.c_str() + 12);
    Check(line >= 1 && line <= lines);
    return 0;
  }
  int last = 0;
  for (const frontend::ScriptCommand& cmd : *script) {
    Check(cmd.line > last && cmd.line <= lines);
    last = cmd.line;
    using K = frontend::ScriptCommand;
    if (cmd.kind == K::kKey || cmd.kind == K::kType) Check(!cmd.keys.empty());
    if (cmd.kind == K::kWait) Check(cmd.wait_ms >= 0);
    if (cmd.kind == K::kScreenshot || cmd.kind == K::kTextshot) Check(!cmd.path.empty());
  }
  return 0;
}
