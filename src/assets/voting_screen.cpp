// The reader poll as art: 25 rows of characters written in UTF-8 (each one
// stands for its code page 437 byte; ␀ marks a NUL cell, which shows as a
// blank but reaches the vote file as a 00 byte), and 25 rows of attribute
// letters, one per cell. VotingScreen() turns them into the text screen.
#include "assets/voting_screen.h"

#include <stdexcept>
#include <string>

#include "platform/cp437.h"

namespace {

// Row 0 and row 24 are bars; the questions start in column 3, each answer
// slot is "[" at 36, cells 37 to 62 and "]" at 63; the opinion boxes are
// "[" at 3, the cell at 4 and "]" at 5 with their answers from column 7.
constexpr std::string_view kCharRows[25] = {
    "                                                                                ",
    "╔═══╡ Velmora reader poll ╞════════════════════════════════════════════════════╗",
    "║␀␀Which GAMES RELEASE groups is #1␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#2␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#3␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║␀␀Which  UTIL RELEASE groups is #1␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#2␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#3␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║␀␀Which  INET COURIER groups is #1␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#2␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#3␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║␀␀Which   BBS COURIER groups is #1␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#2␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "║␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀#3␀[␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀]␀␀␀░▒▓███▓▒░␀␀␀║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║␀␀What do you think about Velmora ?␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀║",
    "╟──────────────────────────────────────────────────────────────────────────────╢",
    "║␀␀[␀]␀Any better and i think you guys should charge $2.95 a copy!␀␀␀␀␀␀␀␀␀␀␀␀␀║",
    "║␀␀[␀]␀Needs some improvement, but hey it's pretty kewl.␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀║",
    "║␀␀[␀]␀No Sir, I don't like it!␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀␀║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
    " [ESC] then [ENTER] to save                                 [ESC] twice to exit ",
};

// One letter per cell:
//   b  bar, white on light blue (bright backgrounds are on in the menu phase)
//   h  help text on the bar
//   f  frame, light blue          T  title in the frame, white
//   q  question text, white       t  answer text, light grey
//   s  slot and box brackets      d  inside a slot, dark grey
//   x  decoration, blue           .  empty (NUL) cell
constexpr std::string_view kAttrRows[25] = {
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "fffffTTTTTTTTTTTTTTTTTTTTTffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "f................................qq.sdddddddddddddddddddddddddds...xxxxxxxxx...f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...........................................f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "f..sds.ttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt.............f",
    "f..sds.ttttttttttttttttttttttttttttttttttttttttttttttttt.......................f",
    "f..sds.tttttttttttttttttttttttt................................................f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "bhhhhhhhhhhhhhhhhhhhhhhhhhhbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbhhhhhhhhhhhhhhhhhhhb",
};

uint8_t AttrFromLetter(char letter) {
  switch (letter) {
    case 'b': return 0x9B;
    case 'h': return 0x9F;
    case 'f': return 0x09;
    case 'T': return 0x0F;
    case 'q': return 0x0F;
    case 't': return 0x07;
    case 's': return 0x07;
    case 'd': return 0x08;
    case 'x': return 0x01;
    case '.': return 0x07;
    default: throw std::logic_error(std::string("voting screen: unknown attribute letter ") + letter);
  }
}

constexpr char32_t kNulMark = U'\u2400';  // ␀

// Decodes one UTF-8 code point starting at `i` and advances `i` past it.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const platform::Utf8Step step = platform::DecodeUtf8(s, i);
  if (step.status != platform::Utf8Step::kChar) throw std::logic_error("voting screen: not UTF-8");
  i += step.length;
  return step.cp;
}

platform::TextScreenBytes BuildVotingScreen() {
  platform::TextScreenBytes screen{};
  for (int row = 0; row < platform::kTextRows; ++row) {
    const std::string_view chars = kCharRows[row];
    const std::string_view attrs = kAttrRows[row];
    if (attrs.size() != 80) throw std::logic_error("voting screen: attribute row not 80 wide");
    size_t column = 0;
    for (size_t i = 0; i < chars.size(); ++column) {
      const char32_t cp = NextCodePoint(chars, i);
      if (column >= 80) throw std::logic_error("voting screen: character row wider than 80");
      uint8_t ch = 0;
      if (cp != kNulMark) {
        const auto mapped = platform::UnicodeToCp437(cp);
        if (!mapped) throw std::logic_error("voting screen: character outside code page 437");
        ch = *mapped;
      }
      const size_t at = platform::TextCellOffset(int(column), row);
      screen[at] = ch;
      screen[at + 1] = AttrFromLetter(attrs[column]);
    }
    if (column != 80) throw std::logic_error("voting screen: character row narrower than 80");
  }
  return screen;
}

}  // namespace

const platform::TextScreenBytes& VotingScreen() {
  static const platform::TextScreenBytes kScreen = BuildVotingScreen();
  return kScreen;
}
