// The layout of colour text memory in 80 x 25 text mode: a cell is a
// character byte and an attribute byte, row after row. Every stored screen
// of the magazine has this layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextCellBytes = 2;
constexpr int kTextRowBytes = kTextColumns * kTextCellBytes;  // 160
constexpr int kTextScreenBytes = kTextRows * kTextRowBytes;   // 4000

// Byte offset of the character at (column, row), both from 0; its attribute follows.
constexpr size_t TextCellOffset(int column, int row) {
  return size_t(row) * kTextRowBytes + size_t(column) * kTextCellBytes;
}

using TextScreenBytes = std::array<uint8_t, kTextScreenBytes>;

}  // namespace platform
