// Any bytes as the members `vlm pack build` is given: a flag byte (bit 0:
// store only), then for each member a name length, the name, a two-byte data
// length and the data. Whatever pack the builder makes, the reader opens and
// gives back every member byte for byte; whatever it refuses, it says why.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch_pack.h"
#include "pack/pack.h"
#include "pack/pack_inspect.h"
#include "pack/pack_writer.h"

namespace {

std::vector<uint8_t> extracted;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CollectingSink(const uint8_t* data, uint16_t count) { extracted.insert(extracted.end(), data, data + count); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool store_only = data[0] & 1;
  std::vector<PackMemberSource> members;
  size_t at = 1;
  while (at < size) {
    const size_t name_length = std::min<size_t>(data[at] % 72, size - at - 1);
    ++at;
    PackMemberSource m;
    m.name.assign(reinterpret_cast<const char*>(data + at), name_length);
    at += name_length;
    size_t data_length = 0;
    if (size - at >= 2) {
      data_length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
      at += 2;
    }
    m.data.assign(data + at, data + at + data_length);
    at += data_length;
    members.push_back(std::move(m));
  }

  std::vector<uint8_t> image;
  std::string error;
  if (!PackBuildImage(members, store_only, image, error)) {
    Check(!error.empty());
    return 0;
  }
  const std::string& path = ScratchPackPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  PackInit();
  PackBlockSink = &CollectingSink;
  Check(PackOpen(path));
  Check(PackDirectoryEntries().size() == members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    Check(PackDirectoryEntries()[i].FullName() == members[i].name);
    extracted.clear();
    Check(PackExtractEntry(i));
    Check(extracted == members[i].data);
  }
  PackClose();
  return 0;
}
