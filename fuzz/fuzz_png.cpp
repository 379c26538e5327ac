// Any bytes as the PNG given to `vlm picture import` (dithered when the input's
// length is odd). A file it takes gives a whole picture member whose palette
// is 6-bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/picture_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fmemopen(const_cast<uint8_t*>(data), size, "rb"),
                                                        std::fclose);
  if (!file) std::abort();
  std::vector<uint8_t> member;
  std::string error;
  if (!PictureImportPng(file.get(), "input.png", size % 2 == 1, member, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (member.size() != kPictureMemberBytes) std::abort();
  for (size_t i = 0; i < kPicturePaletteBytes; ++i)
    if (member[i] > 63) std::abort();
  return 0;
}
