// Any bytes twice: as an LZSS code stream, which the block decoder must turn
// into exactly what the byte-at-a-time definition gives, and as data, whose
// code (shortest and greedy) must decode back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pack/lzss.h"
#include "pack/pack_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  if (LzssDecode(input) != LzssDecodeByteByByte(input)) std::abort();
  const std::vector<uint8_t> original(data, data + size);
  if (LzssDecode(LzssEncode(input)) != original) std::abort();
  if (LzssDecode(LzssEncodeGreedy(input)) != original) std::abort();
  return 0;
}
