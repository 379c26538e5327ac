// The pack builder's side: the LZSS coder always decodes back to its input
// and finds the shortest stream (checked against a brute-force search on
// small inputs), and built packs read back through the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "pack/lzss.h"
#include "pack/pack_fixture.h"
#include "pack/pack_writer.h"
#include "assets/content_pack.h"
#include "pack/pack_inspect.h"

namespace packtest {
namespace {

Bytes Random(size_t n, uint32_t seed, unsigned alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t(rng() % alphabet);
  return b;
}

Bytes Text(size_t n) {
  static const char* words[] = {"the ", "magazine ", "disk ", "article ", "scroll ", "VGA ", "music ",
                                "editor ", "reader ", "issue ", "\r\n", "\x1b[1;33m", "software "};
  std::mt19937 rng(99);
  std::string s;
  while (s.size() < n) s += words[rng() % std::size(words)];
  s.resize(n);
  return ToBytes(s);
}

struct Input {
  const char* what;
  Bytes data;
};

std::vector<Input> Inputs() {
  Bytes period4096 = Random(4096, 5);
  Bytes twice = period4096;
  twice.insert(twice.end(), period4096.begin(), period4096.end());
  Bytes zeros_then_text(300, 0);
  Bytes t = Text(2000);
  zeros_then_text.insert(zeros_then_text.end(), t.begin(), t.end());
  return {
      {"empty", {}},
      {"one byte", {42}},
      {"two bytes", {0, 0}},
      {"three zeros", {0, 0, 0}},
      {"zeros", Bytes(10000, 0)},
      {"run", Bytes(5000, 'a')},
      {"random", Random(20000, 1)},
      {"two letters", Random(9000, 2, 2)},
      {"text", Text(30000)},
      {"repeat at 4096", twice},
      {"zeros then text", zeros_then_text},
  };
}

TEST(PackCoder, RoundTripsAndBeatsGreedy) {
  for (const Input& in : Inputs()) {
    Bytes best = LzssEncode(in.data);
    Bytes greedy = LzssEncodeGreedy(in.data);
    EXPECT_EQ(LzssDecodeByteByByte(best), in.data) << in.what;
    EXPECT_EQ(LzssDecode(best), in.data) << in.what;
    EXPECT_EQ(LzssDecodeByteByByte(greedy), in.data) << in.what;
    EXPECT_LE(best.size(), greedy.size()) << in.what;
  }
  // Text is where a look-ahead pays.
  Bytes text = Text(30000);
  EXPECT_LT(LzssEncode(text).size(), LzssEncodeGreedy(text).size());
}

TEST(PackCoder, UsesTheWholeRing) {
  // The second copy lies exactly 4096 bytes back: the match source is the
  // write position itself (read before it is overwritten).
  Bytes block = Random(4096, 5);
  Bytes twice = block;
  twice.insert(twice.end(), block.begin(), block.end());
  EXPECT_LT(LzssEncode(twice).size(), 4096 * 9 / 8 + 1 + 4096 / 18 * 2 + 64);
  // A start of zeros comes from the zeroed ring: 18 zeros are one match.
  EXPECT_EQ(LzssEncode(Bytes(18, 0)).size(), 3u);
}

// The shortest stream found by brute force: longest matches by trying every
// distance byte by byte against a ring that reads zero where nothing was
// written, then the fewest payload bytes for each number of items, plus one
// flag byte per eight items.
size_t ShortestByBruteForce(const Bytes& data) {
  const size_t n = data.size();
  auto at = [&](std::ptrdiff_t i) -> uint8_t { return i < 0 ? 0 : data[size_t(i)]; };
  std::vector<size_t> longest(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (std::ptrdiff_t d = 1; d <= 4096; ++d) {
      size_t len = 0;
      while (len < 18 && i + len < n && data[i + len] == at(std::ptrdiff_t(i + len) - d)) ++len;
      longest[i] = std::max(longest[i], len);
    }
  }
  constexpr size_t kInf = std::numeric_limits<size_t>::max() / 2;
  // payload[i][t]: fewest literal and match bytes for data[0..i) in t items.
  std::vector<std::vector<size_t>> payload(n + 1, std::vector<size_t>(n + 1, kInf));
  payload[0][0] = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t t = 0; t < n; ++t) {
      if (payload[i][t] == kInf) continue;
      payload[i + 1][t + 1] = std::min(payload[i + 1][t + 1], payload[i][t] + 1);
      for (size_t len = 3; len <= longest[i]; ++len)
        payload[i + len][t + 1] = std::min(payload[i + len][t + 1], payload[i][t] + 2);
    }
  }
  size_t best = kInf;
  for (size_t t = 0; t <= n; ++t)
    if (payload[n][t] != kInf) best = std::min(best, payload[n][t] + (t + 7) / 8);
  return best;
}

TEST(PackCoder, ShortestPossibleOnSmallInputs) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    size_t n = rng() % 60;
    unsigned alphabet = 1 + rng() % 3;
    Bytes data(n);
    for (uint8_t& x : data) x = uint8_t(rng() % alphabet == 0 ? 0 : 'a' + rng() % alphabet);
    Bytes code = LzssEncode(data);
    ASSERT_EQ(LzssDecodeByteByByte(code), data) << round;
    ASSERT_EQ(code.size(), ShortestByBruteForce(data)) << round;
  }
}

TEST(PackCoder, Crc32CheckValue) {
  EXPECT_EQ(Crc32(ToBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(PackBuilder, RejectsBadNamesAndWritesNothing) {
  struct Case {
    std::vector<std::string> names;
    const char* problem;
  } cases[] = {
      {{std::string(65, 'N')}, "at most 64"},
      {{"TWO WORDS.TXT"}, "blank"},
      {{""}, "empty"},
      {{"A.TXT", "B.TXT", "A.TXT"}, "twice"},
  };
  for (const Case& c : cases) {
    std::vector<PackMemberSource> members;
    for (const std::string& n : c.names) members.push_back({n, ToBytes("data")});
    Bytes image = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(PackBuildImage(members, false, image, error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(image, (Bytes{1, 2, 3}));
  }
  std::vector<PackMemberSource> ok = {{std::string(64, 'N'), ToBytes("x")}};
  Bytes image;
  std::string error;
  EXPECT_TRUE(PackBuildImage(ok, false, image, error)) << error;
}

TEST_F(PackTest, BuiltPackReadsBack) {
  std::vector<PackMemberSource> members = {
      {"TEXT.ANS", Text(12000)},      {"NOISE.BIN", Random(5000, 3)}, {"EMPTY.TXT", {}},
      {"ZEROS.SCR", Bytes(8192, 0)}, {"TINY", {'x'}},
  };
  for (bool store : {false, true}) {
    Bytes image;
    std::string error;
    ASSERT_TRUE(PackBuildImage(members, store, image, error)) << error;
    WriteFile(kContentPackName, image);
    ASSERT_TRUE(PackOpen(kContentPackName));
    std::vector<PackEntry> entries = PackDirectoryEntries();
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      const PackMemberSource& m = members[i];
      const PackEntry& e = entries[i];
      EXPECT_EQ(e.FullName(), m.name);
      // Coded only where that is smaller; noise and the tiny member stay.
      bool coded = !store && m.name != "NOISE.BIN" && m.name != "TINY" && m.name != "EMPTY.TXT";
      EXPECT_EQ(e.Method(), coded ? 1 : 0) << m.name;
      if (coded) {
        EXPECT_LT(size_t(e.StoredSize()), m.data.size()) << m.name;
      }
      // The check fields in the bytes the reader skips.
      const uint8_t* b = e.bytes.data();
      uint32_t length = b[64] | b[65] << 8 | b[66] << 16 | uint32_t(b[67]) << 24;
      uint32_t crc = b[75] | b[76] << 8 | b[77] << 16 | uint32_t(b[78]) << 24;
      EXPECT_EQ(length, m.data.size());
      EXPECT_EQ(b[kPackEntryCheckMarkAt], kPackCheckMark);
      EXPECT_EQ(crc, Crc32(m.data));

      std::string found;
      std::string pattern = m.name.find('.') == std::string::npos ? m.name + "." : m.name;
      ASSERT_TRUE(PackFind(pattern, found)) << m.name;
      EXPECT_EQ(found, m.name);
      EXPECT_TRUE(ExtractLogged(found));
      EXPECT_EQ(SinkLog::Joined(), m.data) << m.name << (store ? " stored" : " coded");
    }
    EXPECT_TRUE(PackClose());
  }
}

}  // namespace
}  // namespace packtest
