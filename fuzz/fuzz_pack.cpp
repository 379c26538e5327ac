// Fuzz target for the pack reader: any bytes as a pack file. Opens it through
// the emulated DOS, finds the first member with "*.*", extracts every member
// of the directory and closes; the sink checks each call's count.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack/pack.h"
#include "platform/machine.h"
#include "pack/pack_inspect.h"

namespace {

std::string g_path;
uint64_t g_total = 0;

void CheckingSink(const uint8_t* data, uint16_t count) {
  if (count > 4096) __builtin_trap();
  // Touch every byte handed over so that a bad address shows up.
  uint8_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) sum = uint8_t(sum + data[i]);
  g_total += sum;
}

const std::string& PackPath() {
  if (g_path.empty()) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    g_path = templ + "/velmora.vlm";
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(g_path).parent_path()); });
    platform::MachineReset();
  }
  return g_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = PackPath();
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
    for (const PackEntryRecord& e : PackDirectoryEntries()) PackExtract(e.FullName());
    PackClose();
  }
  return 0;
}
