// The article viewer: renders a pack member into a 400-row buffer, keeps a
// 125-row window of it in text memory and moves the picture by single scan
// lines with the CRTC's start address and preset row scan. The split screen
// (line compare) holds the status line at the bottom whatever the start
// address. The menu loop calls ShowArticle.
#include "viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pack/pack.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "shell/textscreen.h"
#include "vga/palette.h"
#include "viewer/ansi.h"
#include "viewer/article_sink.h"
#include "shell/key_codes.h"
#include "vga/video.h"
#include "assets/content_pack.h"

namespace {

constexpr int kRowBytes = platform::kTextRowBytes;
constexpr int kWindowOffset = 2 * kRowBytes;  // text row 2
constexpr int kWindowBytes = kWindowRows * kRowBytes;
constexpr int kPageBytes = 100 * kRowBytes;

constexpr int kMaxSpeedForKeys = 16;

using ArticleRows = std::array<uint8_t, kArticleBufferBytes>;
std::unique_ptr<ArticleRows> ArticleBuffer;

// White on red, with the letters ESC in yellow.
constexpr std::array<uint8_t, kRowBytes> MakeStatusLine() {
  std::array<uint8_t, kRowBytes> line{};
  const char text[] =
      " \x18,\x19, PgUp, PgDown"
      "                                                   "
      "[ESC] exit ";
  static_assert(sizeof(text) - 1 == 80);
  for (int column = 0; column < 80; ++column) {
    line[column * 2] = uint8_t(text[column]);
    line[column * 2 + 1] = (column >= 70 && column <= 72) ? 0x4E : 0x4F;
  }
  return line;
}
constexpr std::array<uint8_t, kRowBytes> StatusLine = MakeStatusLine();

// The CRTC registers the viewer scrolls and splits with, as they were on
// entry. Line compare 0 is not "no split": the VGA restarts the picture after
// scan line 0 and the whole page shows one scan line lower, so the exit puts
// back what the page was shown with (3FFh, all ten bits set, after a mode set).
struct CrtcScrollRegisters {
  uint8_t start_high = 0, start_low = 0, preset_row_scan = 0;
  uint8_t overflow = 0, max_scan_line = 0, line_compare = 0;
};

CrtcScrollRegisters SaveCrtcScroll() {
  CrtcScrollRegisters saved;
  saved.start_high = CrtcRead(0x0C);
  saved.start_low = CrtcRead(0x0D);
  saved.preset_row_scan = CrtcRead(0x08);
  saved.overflow = CrtcRead(0x07);
  saved.max_scan_line = CrtcRead(0x09);
  saved.line_compare = CrtcRead(0x18);
  return saved;
}

// Only the scrolling and split bits go back; the rest of 07h and 09h is left
// as it is now.
void RestoreCrtcScroll(const CrtcScrollRegisters& saved) {
  CrtcWrite(0x0C, saved.start_high);
  CrtcWrite(0x0D, saved.start_low);
  CrtcWrite(0x08, saved.preset_row_scan);
  CrtcWrite(0x07, uint8_t((CrtcRead(0x07) & ~0x10) | (saved.overflow & 0x10)));
  CrtcWrite(0x09, uint8_t((CrtcRead(0x09) & ~0x40) | (saved.max_scan_line & 0x40)));
  CrtcWrite(0x18, saved.line_compare);
}

void DiscardWaitingKey() {
  if (platform::CrtKeyPressed()) platform::CrtReadKey();
}

// Truncating toward zero, as the bounce wants: -1 becomes 0, not 1.
int8_t Bounced(int8_t velocity) { return int8_t(-(velocity / 2)); }

void AddSpeed(ScrollState& state, int delta) {
  if (std::abs(int{state.velocity}) <= kMaxSpeedForKeys) state.velocity = int8_t(state.velocity + delta);
}

void ChangePage(ScrollState& state) {
  WaitVerticalRetrace();
  ShowStatusLine();
  CopyWindow(state.page);
}

void ReadScrollKey(ScrollState& state) {
  if (!platform::CrtKeyPressed()) return;
  state.last_key = platform::CrtReadKey();
  if (state.last_key == ' ') {
    state.velocity = 0;
    return;
  }
  if (state.last_key != 0) return;
  state.last_key = platform::CrtReadKey();
  switch (state.last_key) {
    case kScanUp: AddSpeed(state, -2); break;
    case kScanDown: AddSpeed(state, 2); break;
    case kScanPgUp: AddSpeed(state, -16); break;
    case kScanPgDn: AddSpeed(state, 16); break;
    case kScanHome:
      state.velocity = 0;
      state.page = 0;
      state.position = kWindowTop;
      ChangePage(state);
      break;
    default: break;
  }
}

}  // namespace

void StartArticleText() {
  platform::CrtTextColor(7);
  platform::CrtTextBackground(0);
  RowCount = 0;
  AnsiGotoXY(1, 1);
}

void ShowStatusLine() {
  std::memcpy(platform::TextMemory().data(), StatusLine.data(), StatusLine.size());
}

void CopyWindow(uint16_t page) {
  uint8_t* window = platform::TextMemory().data() + kWindowOffset;
  size_t first = size_t(page) * kPageBytes;
  size_t available = 0;
  if (ArticleBuffer && first < ArticleBuffer->size()) {
    available = std::min<size_t>(kWindowBytes, ArticleBuffer->size() - first);
    std::memcpy(window, ArticleBuffer->data() + first, available);
  }
  // A window reaching past row 400 (only an article whose last piece ran far
  // beyond the row limit scrolls that far) shows black rows there.
  std::memset(window + available, 0, kWindowBytes - available);
}

void SetScrollPosition(uint16_t position) {
  uint16_t address = uint16_t(position / 16 * 80);
  WaitForRetraceEnd();
  CrtcWrite(0x0C, uint8_t(address >> 8));
  CrtcWrite(0x0D, uint8_t(address & 0xFF));
  WaitForRetrace();
  // Preset row scan: bits 0-4 the first scan line of the top row; the
  // byte-panning bits 5-6 are cleared with it.
  CrtcWrite(0x08, uint8_t(position % 16));
}

void SetLineCompare(uint16_t value) {
  // Line compare is ten bits: bit 8 in overflow (07h) bit 4, bit 9 in
  // maximum scan line (09h) bit 6, bits 0-7 in register 18h.
  uint8_t overflow = CrtcRead(0x07);
  overflow = value >= 256 ? uint8_t(overflow | 0x10) : uint8_t(overflow & ~0x10);
  CrtcWrite(0x07, overflow);
  CrtcWrite(0x09, uint8_t(CrtcRead(0x09) & ~0x40));
  CrtcWrite(0x18, uint8_t(value & 0xFF));
}

bool ScrollPass(ScrollState& state, uint16_t row_count) {
  ReadScrollKey(state);

  if (state.frame_count == 3) {
    state.frame_count = 0;
    if (state.velocity > 0) state.velocity = int8_t(state.velocity - 1);
    if (state.velocity < 0) state.velocity = int8_t(state.velocity + 1);
  }
  // The bottom stop comes before the page changes. The other way round, an
  // article whose last screen starts up to two rows short of a page boundary
  // (123-125, 223-225, 323-325 rows) turns the page past its end, bounces
  // back over the boundary, turns the page back, and so on for ever, with
  // Up and PgUp pushing the view down. The stop compares the article row, so
  // the order changes nothing anywhere else.
  // The article row in the top line of the screen, from 0.
  // The stop takes back the move that brought the view here, so it never
  // rests below the last screen, and it turns only a view that is going
  // down: Up and PgUp pressed at the bottom move it up.
  int32_t top_row = state.position / 16 + int32_t{state.page} * 100 - 2;
  if (top_row >= int32_t{row_count} - 25) {
    if (state.last_step > 0) state.position -= state.last_step;
    if (state.velocity > 0) state.velocity = Bounced(state.velocity);
  }
  // A page change lands on the boundary itself; the overshoot is dropped.
  if (state.position - kWindowTop > kPageScanLines) {
    state.position = kWindowTop;
    state.page = uint16_t(state.page + 1);
    ChangePage(state);
  }
  if (state.page > 0 && state.position < kWindowTop) {
    state.position = kWindowTop + kPageScanLines;
    state.page = uint16_t(state.page - 1);
    ChangePage(state);
  }
  if (state.position < kWindowTop && state.page == 0) {
    state.position = kWindowTop;
    state.velocity = Bounced(state.velocity);
  }
  state.frame_count = uint8_t(state.frame_count + 1);
  state.position += state.velocity;
  state.last_step = state.velocity;
  // A move past the top of the window is put right (page back, or the top
  // bounce) only on the next pass; meanwhile this frame shows the boundary
  // row, which is the same article row as after the page change, instead
  // of the status line or the black row above the window. Likewise the
  // last full window position stands in for a move past a page's end.
  SetScrollPosition(uint16_t(std::clamp(state.position, kLowestShownPosition, kHighestShownPosition)));

  return state.last_key != kCharEsc && state.last_key != kCharEnter;
}

void ShowArticle(std::string_view file_name) {
  ScrollState state;
  const CrtcScrollRegisters crtc_on_entry = SaveCrtcScroll();
  PackBlockSink = ArticleSink;
  PackOpen(kContentPackName);

  SavedScreen menu_page = SaveTextScreen();
  ArticleBuffer = std::make_unique<ArticleRows>();  // zero-filled: black on black
  AnsiTarget = std::span<uint8_t>(*ArticleBuffer);

  ScreenFadeOut();
  ClearTextMemory();

  state.page = 0;
  StartArticleText();

  std::string found_name;
  if (PackFind(file_name, found_name)) PackExtract(found_name);
  PackClose();

  ShowStatusLine();
  CopyWindow(0);

  state.position = kWindowTop;
  SetLineCompare(kSplitScanLine);
  SetScrollPosition(uint16_t(kWindowTop));
  ScreenFadeIn();

  state.velocity = 0;
  state.last_key = ' ';
  DiscardWaitingKey();
  // A page that fits the screen does not scroll, and only Esc leaves it.
  uint16_t row_count = RowCount;
  if (row_count > 25) {
    while (ScrollPass(state, row_count)) {
    }
  } else {
    while (platform::CrtReadKey() != kCharEsc) {
    }
  }
  DiscardWaitingKey();

  ScreenFadeOut();
  RestoreCrtcScroll(crtc_on_entry);
  ArticleBuffer.reset();
  AnsiTarget = {};  // nothing may write into the freed rows
  RestoreTextScreen(std::move(menu_page));
  ScreenFadeIn();
}
