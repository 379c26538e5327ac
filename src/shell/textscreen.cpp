// Text-screen primitives. Everything is drawn straight into colour text
// memory; the BIOS serves only for the cursor and the keyboard. Stores go
// through the 32 KB window and are dropped past its end, so a caller's wild
// position can never reach beyond text memory.
#include "shell/textscreen.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/memory.h"
#include "vga/palette.h"

using namespace platform;

namespace {

// Writes one cell as a character byte and the attribute byte after it, and drops the whole cell
// unless both bytes lie inside the window.
void StoreCell(size_t position, uint8_t ch, uint8_t attribute) {
  auto text = TextMemory();
  if (position + 1 >= text.size()) return;
  text[position] = ch;
  text[position + 1] = attribute;
}

}  // namespace

void PutText(uint8_t column, uint8_t row, uint8_t attribute, String255 text) {
  // Each character advances two bytes, so text past column 79 runs on into the next row.
  size_t position = platform::TextCellOffset(column, row);
  for (size_t i = 0; i < text.size(); ++i, position += 2) StoreCell(position, uint8_t(text[i]), attribute);
}

void SetCursorPos(uint8_t column, uint8_t row) {
  Registers r;
  r.ah = 0x02;
  r.bh = 0;
  r.dl = column;
  r.dh = row;
  Intr(0x10, r);
}

void SetCursorShape(uint8_t start_line, uint8_t end_line) {
  Registers r;
  r.ah = 0x01;
  r.ch = start_line;
  r.cl = end_line;
  Intr(0x10, r);
}

uint16_t ReadKeyCode() {
  Registers r;
  r.ah = 0x00;
  Intr(0x16, r);
  return r.ax();
}

uint8_t ReadKeyChar() {
  Registers r;
  r.ah = 0x07;
  Intr(0x21, r);
  return r.al;
}

bool BiosKeyWaiting() {
  Registers r;
  r.ah = 0x01;
  Intr(0x16, r);
  return !r.zero;
}

// Decodes a byte stream. Codes 32 and up are characters, 0-15 set the foreground, 16-23 set the
// background, 24 starts a new row, 25 and 26 are runs, and 27 toggles bit 7. The attribute starts
// at 0.
void ExpandCrunchedScreen(const uint8_t* source, uint16_t destination_offset, uint16_t count) {
  size_t line_start = destination_offset;
  size_t position = destination_offset;
  uint8_t attribute = 0;
  size_t i = 0;
  while (i < count) {
    uint8_t b = source[i++];
    if (b >= 32) {
      StoreCell(position, b, attribute);
      position += 2;
    } else if (b < 16) {
      attribute = uint8_t((attribute & 0xF0) | b);
    } else if (b < 24) {
      // Keeps bit 7 and the foreground and replaces bits 4-6. For example, byte 20 sets the
      // background to 4.
      attribute = uint8_t((attribute & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {
      // The new row starts one row below the previous row start, not below the current position.
      line_start += platform::kTextRowBytes;
      position = line_start;
    } else if (b == 25) {
      // Bytes 25, 3 write four spaces in the current attribute, because the count stored is one
      // less than the run.
      if (i + 1 > count) return;  // operand beyond the image: stop without writing
      int n = source[i++] + 1;
      for (int k = 0; k < n; ++k, position += 2) StoreCell(position, ' ', attribute);
    } else if (b == 26) {
      // Bytes 26, 1, 'x' write "xx". The count comes first, then the character.
      if (i + 2 > count) return;
      int n = source[i] + 1;
      uint8_t c = source[i + 1];
      i += 2;
      for (int k = 0; k < n; ++k, position += 2) StoreCell(position, c, attribute);
    } else if (b == 27) {
      attribute ^= 0x80;
    }
    // 28..31: ignored
  }
}

// Only character bytes are read, with no attributes. Cells outside the window read as NUL.
String255 ReadScreenRow(uint8_t row) {
  String255 out;
  auto text = TextMemory();
  char chars[platform::kTextColumns];
  for (int c = 0; c < platform::kTextColumns; ++c) {
    size_t at = platform::TextCellOffset(c, row);
    chars[c] = at < text.size() ? char(text[at]) : '\0';
  }
  out.Assign(std::string_view(chars, platform::kTextColumns));
  return out;
}

String255 CenterText(String255 text, char fill, uint8_t width) {
  // Text as wide as the field or wider comes back unchanged.
  if (text.size() >= width) return text;
  std::string out(width, fill);
  // An odd margin puts the extra fill on the right: "abc" in width 8 gives 2 fill characters left
  // and 3 right.
  size_t left = (width - text.size()) / 2;
  std::copy_n(text.view().begin(), text.size(), out.begin() + long(left));
  return String255(out);
}

SavedScreen SaveTextScreen() {
  auto saved = std::make_unique<platform::TextScreenBytes>();
  auto text = TextMemory();
  std::copy_n(text.begin(), platform::kTextScreenBytes, saved->begin());
  return saved;
}

void RestoreTextScreen(SavedScreen buffer) {
  if (!buffer) return;
  std::copy(buffer->begin(), buffer->end(), TextMemory().begin());
}

void ShowStoredScreen(std::span<const uint8_t, platform::kTextScreenBytes> screen) {
  std::copy(screen.begin(), screen.end(), TextMemory().begin());
}

SavedScreen OverlayOpenBegin() {
  SavedScreen saved = SaveTextScreen();
  ScreenFadeOut();
  return saved;
}

void OverlayOpenEnd() { ScreenFadeIn(); }

void OverlayClose(SavedScreen saved) {
  // The page is swapped while the screen is faded out, so the copy is never seen.
  ScreenFadeOut();
  RestoreTextScreen(std::move(saved));
  ScreenFadeIn();
}
