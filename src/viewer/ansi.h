// The ANSI interpreter: writes characters and control sequences as text
// cells into the current target (colour text memory at start-up, the
// viewer's ArticleBuffer while an article is read). Called by the article
// sink; the viewer sets the target, the row count and the cursor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/text_mode.h"

// The target: rows of 80 cells (character, attribute), 160 bytes a row. A
// cell that would lie outside the span, or in a column outside 1..80, is
// dropped: the cursor may wander below the last row or to column 0 (a restore
// before any save), and nothing outside the owner's buffer is ever written.
extern std::span<uint8_t> AnsiTarget;
// The largest cursor row seen after a character was handled by AnsiPutChar.
extern uint16_t RowCount;

constexpr int kAnsiRowBytes = platform::kTextRowBytes;
constexpr int kAnsiColumns = platform::kTextColumns;
constexpr int kAnsiScreenRows = platform::kTextRows;  // the rows the cursor sequences reach

void AnsiInit();  // start-up: target at the start of colour text memory

void AnsiWriteString(const platform::String255& text);
void AnsiWriteChar(uint8_t c);
void AnsiPutChar(uint8_t c);
void AnsiGotoXY(int16_t column, int16_t row);
// Takes the next number off the front of a parameter text ("1;;5" gives 1,
// then 0, then 5). Values above 32767 are held at 32767.
int16_t NextParam(platform::String255& param_text);

// Read-only views of the interpreter's state, for tests and diagnostics.
struct AnsiState {
  int16_t cursor_x = 0;
  int16_t cursor_y = 0;
  int16_t saved_x = 0;
  int16_t saved_y = 0;
  uint8_t parse_state = 0;
  std::string_view param_text;
};
AnsiState AnsiGetState();
