// The open pack's directory as stored, for the vlm tool and the tests: the
// magazine itself only finds and extracts members by name (pack.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack.h"

// One directory record exactly as read from the file.
struct PackEntry {
  std::array<uint8_t, kPackEntrySize> bytes{};
  std::string FullName() const;  // the name field up to its first blank
  int32_t DataOffset() const;
  int32_t StoredSize() const;
  uint16_t Method() const;
};
// The open pack's directory in file order (empty when closed).
std::vector<PackEntry> PackDirectoryEntries();
// PackExtract for the index-th directory record (so that members with equal
// names can be told apart); false when closed or out of range.
bool PackExtractEntry(size_t index);
