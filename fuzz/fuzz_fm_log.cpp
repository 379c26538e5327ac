// Any bytes as a log of FM chip writes. What the parser takes, written out
// again in the log's plain form, parses to the same writes; the first few
// thousand samples of it are rendered through the chip model.
#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fmlog/fm_log.h"

namespace {

constexpr int64_t kMostSamples = 4096;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<fmlog::ChipWrite> writes;
  std::string error;
  if (!fmlog::Parse(text, writes, error)) {
    Check(error.rfind("line ", 0) == 0);
    return 0;
  }
  std::string plain;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (i > 0) Check(writes[i].sample >= writes[i - 1].sample);
    char line[48];
    std::snprintf(line, sizeof line, "%" PRId64 " %02X %02X\n", writes[i].sample, writes[i].reg, writes[i].value);
    plain += line;
  }
  std::vector<fmlog::ChipWrite> again;
  Check(fmlog::Parse(plain, again, error));
  Check(again.size() == writes.size());
  for (size_t i = 0; i < writes.size(); ++i)
    Check(again[i].sample == writes[i].sample && again[i].reg == writes[i].reg && again[i].value == writes[i].value);

  const int64_t count = writes.empty() ? 64 : std::min(writes.back().sample + 64, kMostSamples);
  Check(int64_t(fmlog::Render(writes, count).size()) == count);
  return 0;
}
