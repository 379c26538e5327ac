// Any bytes as what a terminal sends: fed to the key decoder in pieces whose
// sizes come from the input, then flushed. Every key stands for at least one
// byte, so there are never more keys than bytes fed so far, nothing is
// pending after a flush, and the pieces give the same keys as the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontend/terminal/terminal_keys.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint16_t> Words(const std::vector<platform::KeyCode>& keys) {
  std::vector<uint16_t> out;
  for (const platform::KeyCode& k : keys) out.push_back(k.Word());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned piece = data[0] % 8 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  frontend::TerminalKeyDecoder pieces;
  std::vector<uint16_t> from_pieces;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    for (uint16_t w : Words(pieces.Feed(bytes.substr(at, piece)))) from_pieces.push_back(w);
    Check(from_pieces.size() <= std::min(bytes.size(), at + piece));
  }
  for (uint16_t w : Words(pieces.Flush())) from_pieces.push_back(w);
  Check(!pieces.Pending());
  Check(from_pieces.size() <= bytes.size());

  frontend::TerminalKeyDecoder whole;
  std::vector<uint16_t> from_whole = Words(whole.Feed(bytes));
  for (uint16_t w : Words(whole.Flush())) from_whole.push_back(w);
  Check(from_whole == from_pieces);
  return 0;
}
