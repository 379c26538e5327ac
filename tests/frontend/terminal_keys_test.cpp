// The terminal's key decoding: the escape sequences of the common terminals
// and UTF-8 text, turned into the BIOS codes of the key table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/common/host_keys.h"
#include "frontend/terminal/terminal_keys.h"
#include "platform/cp437.h"

namespace frontend {
namespace {

std::vector<uint16_t> Words(const std::vector<platform::KeyCode>& keys) {
  std::vector<uint16_t> w;
  for (const auto& k : keys) w.push_back(k.Word());
  return w;
}
uint16_t Named(const char* name) { return platform::KeyFromName(name)->Word(); }
uint16_t Char(uint8_t ch) { return platform::KeyFromChar(ch).Word(); }

TEST(TerminalKeys, SequencesOfTheCommonTerminals) {
  struct Case {
    std::string bytes;
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      {"\x1b[A", {Named("Up")}},
      {"\x1b[B", {Named("Down")}},
      {"\x1bOC", {Named("Right")}},  // application cursor mode
      {"\x1b[D", {Named("Left")}},
      {"\x1b[1;5C", {Named("Ctrl+Right")}},
      {"\x1b[1;5D", {Named("Ctrl+Left")}},
      {"\x1bOd", {Named("Ctrl+Left")}},  // rxvt
      {"\x1b[1;5F", {Named("Ctrl+End")}},
      {"\x1b[8^", {Named("Ctrl+End")}},  // rxvt
      {"\x1b[4;5~", {Named("Ctrl+End")}},
      {"\x1b[H", {Named("Home")}},
      {"\x1b[1~", {Named("Home")}},
      {"\x1b[F", {Named("End")}},
      {"\x1b[4~", {Named("End")}},
      {"\x1b[5~", {Named("PgUp")}},
      {"\x1b[6~", {Named("PgDn")}},
      {"\x1b[3~", {Named("Del")}},
      {"\x1bOP", {Named("F1")}},
      {"\x1b[[A", {Named("F1")}},  // Linux console
      {"\x1b[[E", {Named("F5")}},
      {"\x1b[11~", {Named("F1")}},
      {"\x1b[15~", {Named("F5")}},
      {"\x1b[17~", {Named("F6")}},
      {"\x1b[20~", {Named("F9")}},
      {"\x1b[21~", {Named("F10")}},
      {"\x1b[23~", {kKeyF11.Word()}},  // the front end's own keys
      {"\x1b[24~\x1b[A", {kKeyF12.Word(), Named("Up")}},
      {"\x1b[2~", {}},  // Insert: not a key of the table
      {"\r", {Named("Enter")}},
      {"\r\n", {Named("Enter")}},
      {"\t", {Named("Tab")}},
      {"\x7f", {Named("Backspace")}},
      {"\x08", {Named("Ctrl+Backspace")}},
      {"\x1b\x7f", {Named("Ctrl+Backspace")}},
      {" ", {Named("Space")}},
      {"aZ~", {Char('a'), Char('Z'), Char('~')}},
      {"\xc3\xa9", {Char(0x82)}},              // é
      {"\xe2\x96\x91", {Char(0xB0)}},          // ░
      {"\xe2\x82\xac", {}},                    // € has no place in code page 437
      {"\xe9 o", {Named("Space"), Char('o')}},  // a Latin-1 é is no character; what follows stays
      {"\xe2\x96x", {Char('x')}},               // a character broken off before its end
      {"\xc0\xa0" "a", {Char('a')}},               // an overlong blank
      {"\x1b[A\x1b[Bq", {Named("Up"), Named("Down"), Char('q')}},
      {"\x1bx", {Named("Esc"), Char('x')}},  // Esc and a key in one read
      {"\x1b\x1b[A", {Named("Esc"), Named("Up")}},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder d;
    EXPECT_EQ(Words(d.Feed(c.bytes)), c.want) << "bytes: " << c.bytes.substr(1);
    EXPECT_FALSE(d.Pending()) << "bytes: " << c.bytes.substr(1);
  }
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndLoneEsc) {
  TerminalKeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(d.Feed("[1;").empty());
  EXPECT_EQ(Words(d.Feed("5C")), std::vector<uint16_t>{Named("Ctrl+Right")});
  EXPECT_FALSE(d.Pending());

  // Nothing followed: the Esc key.
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_EQ(Words(d.Flush()), std::vector<uint16_t>{Named("Esc")});
  EXPECT_FALSE(d.Pending());

  // A UTF-8 character cut in two waits for its second byte.
  EXPECT_TRUE(d.Feed("\xc3").empty());
  EXPECT_EQ(Words(d.Feed("\xbc")), std::vector<uint16_t>{Char(0x81)});  // ü
}

// An input that fuzzing found, from tests/frontend/fuzz_finds/.
std::string FuzzFind(const char* name) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR "/tests/frontend/fuzz_finds/") + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TerminalKeys, HugeParametersNameNoKey) {
  // A parameter too long for an int.
  const std::string found = FuzzFind("long_parameter.bin");
  ASSERT_FALSE(found.empty());
  TerminalKeyDecoder d;
  EXPECT_EQ(Words(d.Feed(found + "x")), (std::vector<uint16_t>{Char('*'), Char('*'), Char('C'), Char('x')}));

  // 2^32 + 3 must not wrap round to 3, the Del key.
  EXPECT_TRUE(d.Feed("\x1b[4294967299~").empty());
  EXPECT_FALSE(d.Pending());
}

TEST(TerminalKeys, ReadsCutAnywhereGiveTheSameKeys) {
  // A CR LF pair cut between two reads is still one Enter; a sequence too
  // long to be a key is dropped whole, wherever the reads cut it.
  for (const char* name : {"cr_lf.bin", "long_parameter.bin", "long_sequence.bin"}) {
    const std::string bytes = FuzzFind(name);
    ASSERT_FALSE(bytes.empty()) << name;
    TerminalKeyDecoder whole;
    std::vector<uint16_t> want = Words(whole.Feed(bytes));
    for (uint16_t w : Words(whole.Flush())) want.push_back(w);
    TerminalKeyDecoder one_by_one;
    std::vector<uint16_t> got;
    for (char c : bytes)
      for (uint16_t w : Words(one_by_one.Feed(std::string(1, c)))) got.push_back(w);
    for (uint16_t w : Words(one_by_one.Flush())) got.push_back(w);
    EXPECT_EQ(got, want) << name;
  }
  TerminalKeyDecoder d;
  EXPECT_EQ(Words(d.Feed("a\r")), (std::vector<uint16_t>{Char('a'), Named("Enter")}));
  EXPECT_EQ(Words(d.Feed("\nb\n")), (std::vector<uint16_t>{Char('b'), Named("Enter")}));
}

}  // namespace
}  // namespace frontend
