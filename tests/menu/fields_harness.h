// Small readers of text memory and the BIOS cursor for the entry-field and
// voting-form tests, which run on the scripted machine of tests/support.
#pragma once

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "support/scripted_machine.h"

inline uint8_t CellChar(int column, int row) { return platform::TextMemory()[size_t(row * 160 + column * 2)]; }
inline uint8_t CellAttr(int column, int row) { return platform::TextMemory()[size_t(row * 160 + column * 2 + 1)]; }

// Cursor position and shape as the BIOS keeps them (INT 10h, AH=03h).
struct CursorState {
  int column = 0, row = 0;
  uint8_t start_line = 0, end_line = 0;
};
inline CursorState ReadCursor() {
  platform::Registers r;
  r.ah = 0x03;
  r.bh = 0;
  platform::Intr(0x10, r);
  return {r.dl, r.dh, r.ch, r.cl};
}
