// Fuzz target for the pack reader: any bytes as a pack file. Opens it through
// the emulated DOS, finds the first member with "*.*", extracts every member
// of the directory and closes; the sink checks each call's count.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/scratch_pack.h"
#include "pack/pack.h"
#include "pack/pack_inspect.h"

namespace {

uint64_t byte_sum = 0;

void CheckingSink(const uint8_t* data, uint16_t count) {
  if (count > 4096) __builtin_trap();
  // Touch every byte handed over so that a bad address shows up.
  uint8_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) sum = uint8_t(sum + data[i]);
  byte_sum += sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPackPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PackInit();
  PackBlockSink = &CheckingSink;
  if (PackOpen(path)) {
    std::string found;
    if (PackFind("*.*", found)) PackExtract(found);
    size_t n = PackDirectoryEntries().size();
    for (size_t i = 0; i < n; ++i) PackExtractEntry(i);
    for (const PackEntry& e : PackDirectoryEntries()) PackExtract(e.FullName());
    PackClose();
  }
  return 0;
}
