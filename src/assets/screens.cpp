// The menu background and the closing contact screen, drawn here as UTF-8
// text (box and block characters of code page 437) with a colour for each
// band of rows; they become text screens the first time they are
// asked for.
#include "assets/screens.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using Screen = platform::TextScreenBytes;

// The logo, one string per letter row; letters are joined with no gap.
const char* const kLogoLetters[7][6] = {
    {"██╗   ██╗", "██║   ██║", "██║   ██║", "╚██╗ ██╔╝", " ╚████╔╝ ", "  ╚═══╝  "},                 // V
    {"███████╗", "██╔════╝", "█████╗  ", "██╔══╝  ", "███████╗", "╚══════╝"},                       // E
    {"██╗     ", "██║     ", "██║     ", "██║     ", "███████╗", "╚══════╝"},                       // L
    {"███╗   ███╗", "████╗ ████║", "██╔████╔██║", "██║╚██╔╝██║", "██║ ╚═╝ ██║", "╚═╝     ╚═╝"},  // M
    {" ██████╗ ", "██╔═══██╗", "██║   ██║", "██║   ██║", "╚██████╔╝", " ╚═════╝ "},                 // O
    {"██████╗ ", "██╔══██╗", "██████╔╝", "██╔══██╗", "██║  ██║", "╚═╝  ╚═╝"},                       // R
    {" █████╗ ", "██╔══██╗", "███████║", "██╔══██║", "██║  ██║", "╚═╝  ╚═╝"},                       // A
};

void Put(Screen& s, int column, int row, const std::string& cp437, uint8_t attribute) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    int c = column + int(i);
    if (c < 0 || c >= platform::kTextColumns || row < 0 || row >= platform::kTextRows) continue;
    size_t at = platform::TextCellOffset(c, row);
    s[at] = uint8_t(cp437[i]);
    s[at + 1] = attribute;
  }
}

void PutUtf8(Screen& s, int column, int row, const std::string& utf8, uint8_t attribute) {
  Put(s, column, row, platform::Utf8ToCp437(utf8), attribute);
}

void PutCentred(Screen& s, int row, const std::string& utf8, uint8_t attribute) {
  std::string text = platform::Utf8ToCp437(utf8);
  Put(s, (80 - int(text.size())) / 2, row, text, attribute);
}

void Fill(Screen& s, int row, int first, int last, uint8_t ch, uint8_t attribute) {
  for (int c = first; c <= last; ++c) Put(s, c, row, std::string(1, char(ch)), attribute);
}

void DrawLogo(Screen& s, int top_row, uint8_t attribute) {
  std::vector<std::string> rows(6);
  for (const auto& letter : kLogoLetters)
    for (size_t r = 0; r < 6; ++r) rows[r] += platform::Utf8ToCp437(letter[r]);
  for (size_t r = 0; r < 6; ++r) Put(s, (80 - int(rows[r].size())) / 2, top_row + int(r), rows[r], attribute);
}

// A double-line frame from (left, top) to (right, bottom), inside blank.
void DrawFrame(Screen& s, int left, int top, int right, int bottom, uint8_t frame, uint8_t inside) {
  Fill(s, top, left + 1, right - 1, 0xCD, frame);
  Fill(s, bottom, left + 1, right - 1, 0xCD, frame);
  Put(s, left, top, "\xC9", frame);
  Put(s, right, top, "\xBB", frame);
  Put(s, left, bottom, "\xC8", frame);
  Put(s, right, bottom, "\xBC", frame);
  for (int r = top + 1; r < bottom; ++r) {
    Put(s, left, r, "\xBA", frame);
    Put(s, right, r, "\xBA", frame);
    Fill(s, r, left + 1, right - 1, ' ', inside);
  }
}

Screen BuildMenuScreen() {
  Screen s{};
  constexpr uint8_t kLogo = 0x08;
  // Rows 0-10: the logo in dark grey.
  for (int r = 0; r <= 10; ++r) Fill(s, r, 0, 79, ' ', kLogo);
  DrawLogo(s, 1, kLogo);
  PutCentred(s, 8, "─────── the last issue of the pc disk magazine ───────", kLogo);
  PutCentred(s, 9, "░▒▓█  issue 31 · winter  █▓▒░", kLogo);
  // Rows 11-23: the panel; its interior, columns 3-76, is blank in white.
  for (int r = 11; r <= 23; ++r) Fill(s, r, 0, 79, ' ', 0x00);
  DrawFrame(s, 2, 11, 77, 23, 0x07, 0x0F);
  PutUtf8(s, 5, 11, "╡ contents ╞", 0x07);
  // Row 24: the key help line, dark grey on light grey, blocks between.
  const std::string keys[] = {"[\x18\x19]-PageUp/PageDown", "[F4]-MusicOn/Off", "[F9]-ChangeSong", "[Esc]-Exit"};
  std::string line = "\xDB";
  for (const auto& k : keys) line += " " + k + " \xDB";
  int pad = std::max(0, 80 - int(line.size()));
  std::string row = std::string(size_t(pad / 2), '\xDB') + line + std::string(size_t(pad - pad / 2), '\xDB');
  Put(s, 0, 24, row, 0x78);
  return s;
}

Screen BuildClosingScreen() {
  Screen s{};
  // Row 0 stays blank for the version line. The frame ends on row 20: the
  // program leaves the cursor on row 21 for the prompt, and a terminal
  // keeps only the rows above it.
  for (int r = 0; r < 25; ++r) Fill(s, r, 0, 79, ' ', 0x07);
  DrawFrame(s, 4, 1, 75, 20, 0x09, 0x07);
  DrawLogo(s, 2, 0x0B);
  PutCentred(s, 9, "Thank you for reading. This was the last one.", 0x0F);
  PutCentred(s, 11, "Thirty-one issues, four years, one disk at a time.", 0x07);
  PutCentred(s, 12, "The board stays up until the modem gives out.", 0x07);
  PutUtf8(s, 10, 14, "Write to the editors", 0x0E);
  PutUtf8(s, 10, 15, "  e-mail  editors@velmora.example.org", 0x07);
  PutUtf8(s, 10, 16, "  BBS     The Cold Harbour, 2:2448/31, 24h, 14400", 0x07);
  PutUtf8(s, 10, 17, "  mail    VELMORA, P.O. Box 31, Harbour Street", 0x07);
  PutCentred(s, 19, "░▒▓ keep the scene alive ▓▒░", 0x03);
  return s;
}

}  // namespace

const platform::TextScreenBytes& MenuScreen() {
  static const Screen kScreen = BuildMenuScreen();
  return kScreen;
}

const platform::TextScreenBytes& ClosingScreen() {
  static const Screen kScreen = BuildClosingScreen();
  return kScreen;
}
