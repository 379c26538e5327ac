// The smooth-scrolling article viewer: shows one pack member as an ANSI
// article and returns to the menu with the screen and colours as they were.
// Called by the menu loop on Enter; the pieces below are its steps, open to
// tests.
#pragma once

#include <cstdint>
#include <string_view>

void ShowArticle(std::string_view file_name);

// Scan lines are counted from the top of text memory, 16 to a text row: the
// article window starts at text row 2, so position 32 shows its first row.
constexpr int32_t kWindowTop = 32;
constexpr int32_t kPageScanLines = 1600;  // 100 rows
constexpr uint16_t kSplitScanLine = 384;  // the status line below it
constexpr int kWindowRows = 125;          // 25 rows more than a page
// The positions whose 384 scan lines all lie in the window: no frame shows
// the rows above it or past its end.
constexpr int32_t kLowestShownPosition = kWindowTop;
constexpr int32_t kHighestShownPosition = kWindowTop + (kWindowRows - 24) * 16;

// The scroll loop's state, local to one ShowArticle.
struct ScrollState {
  int32_t position = kWindowTop;
  int8_t velocity = 0;
  uint16_t page = 0;
  uint8_t frame_count = 0;
  uint8_t last_key = ' ';
  // The move the last pass made: the bottom stop takes back exactly this,
  // whatever a key or the slowing has done to the speed since.
  int8_t last_step = 0;
};

// One pass of the scroll loop (one displayed frame). Returns false once the
// last key read was Esc or Enter.
bool ScrollPass(ScrollState& state, uint16_t row_count);

// Readies the interpreter for an article's first character: grey on black,
// no rows yet, the cursor at the top left. The viewer and `vlm ansi` call it.
void StartArticleText();
void ShowStatusLine();
// Copies rows page*100+1 .. page*100+125 of the article to text row 2; rows
// past the end of the article's buffer (or all of them without a buffer)
// are copied as black cells.
void CopyWindow(uint16_t page);
void SetScrollPosition(uint16_t position);
void SetLineCompare(uint16_t value);
