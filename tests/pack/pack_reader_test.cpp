// The pack reader against packs the tests build byte by byte: the header and
// directory, the wildcard rule of PackFind, exact keys in PackExtract, the
// scrambler, the LZSS decoder and the sink's call counts, and damaged packs.
#include <gtest/gtest.h>

#include <random>

#include "pack/lzss.h"
#include "pack/pack_fixture.h"
#include "assets/content_pack.h"
#include "pack/pack_inspect.h"

namespace packtest {
namespace {

// A code stream written item by item, with its flag bytes.
class Stream {
 public:
  Stream& Lit(uint8_t c) {
    Open();
    bytes_[flag_at_] |= uint8_t(1u << items_);
    bytes_.push_back(c);
    return Close();
  }
  Stream& Lits(std::string_view s) {
    for (char c : s) Lit(uint8_t(c));
    return *this;
  }
  Stream& Match(uint32_t position, uint32_t length) {
    Open();
    bytes_.push_back(uint8_t(position));
    bytes_.push_back(uint8_t((position >> 4 & 0xF0) | (length - 3)));
    return Close();
  }
  Bytes bytes() const { return bytes_; }

 private:
  void Open() {
    if (items_ == 0) {
      flag_at_ = bytes_.size();
      bytes_.push_back(0);
    }
  }
  Stream& Close() {
    items_ = (items_ + 1) % 8;
    return *this;
  }
  Bytes bytes_;
  size_t flag_at_ = 0;
  unsigned items_ = 0;
};

// --- opening and closing ------------------------------------------------------

TEST_F(PackTest, SignatureMustBeAllFourBytes) {
  struct Case {
    std::string signature;
    bool opens;
  } cases[] = {{"VLM.", true}, {"VLM!", false}, {"VLM ", false}, {"vlm.", false}, {"XLM.", false}};
  for (const Case& c : cases) {
    PackImage image;
    image.signature = c.signature;
    image.Add("A.TXT", ToBytes("hello"), 0);
    WriteFile("x.vlm", image.Build());
    EXPECT_EQ(PackOpen("x.vlm"), c.opens) << c.signature;
    std::string found = "unchanged";
    EXPECT_EQ(PackFind("A.TXT", found), c.opens) << c.signature;
    EXPECT_EQ(PackExtract("A.TXT"), c.opens) << c.signature;
    EXPECT_EQ(PackClose(), c.opens) << c.signature;
    if (!c.opens) {
      EXPECT_EQ(found, "unchanged");
    }
  }
}

TEST_F(PackTest, MissingOrTinyFileDoesNotOpen) {
  EXPECT_FALSE(PackOpen("NOSUCH.VLM"));
  WriteFile("short.vlm", ToBytes("VLM"));
  EXPECT_FALSE(PackOpen("short.vlm"));
  WriteFile("empty.vlm", {});
  EXPECT_FALSE(PackOpen("empty.vlm"));
  EXPECT_FALSE(PackClose());
  EXPECT_FALSE(PackExtract("A.TXT"));
  EXPECT_TRUE(SinkLog::calls.empty());
  // Only the signature and nothing after it: an empty directory.
  WriteFile("sig.vlm", ToBytes("VLM."));
  ASSERT_TRUE(PackOpen("sig.vlm"));
  std::string found;
  EXPECT_FALSE(PackFind("*.*", found));
  EXPECT_TRUE(PackClose());
}

TEST_F(PackTest, EmptyAndNegativeDirectories) {
  for (int16_t count : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    PackImage image;
    image.Add("A.TXT", ToBytes("hello"), 0);
    image.override_count = true;
    image.entry_count_override = count;
    OpenImage(image);
    std::string found = "unchanged";
    EXPECT_FALSE(PackFind("*.*", found)) << count;
    EXPECT_FALSE(PackFind("A.TXT", found)) << count;
    EXPECT_EQ(found, "unchanged");
    EXPECT_FALSE(ExtractLogged("A.TXT")) << count;
    EXPECT_TRUE(SinkLog::calls.empty());
    EXPECT_TRUE(PackDirectoryEntries().empty());
    EXPECT_TRUE(PackClose());
  }
}

TEST_F(PackTest, SecondOpenFailsAndFirstStaysUsable) {
  PackImage first;
  first.Add("ONE.TXT", ToBytes("first pack"), 0);
  PackImage second;
  second.Add("TWO.TXT", ToBytes("second pack"), 0);
  WriteFile("second.vlm", second.Build());
  OpenImage(first);
  EXPECT_FALSE(PackOpen("second.vlm"));
  std::string found;
  EXPECT_TRUE(PackFind("ONE.TXT", found));
  EXPECT_FALSE(PackFind("TWO.TXT", found));
  EXPECT_TRUE(ExtractLogged("ONE.TXT"));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("first pack"));
  EXPECT_TRUE(PackClose());
  EXPECT_FALSE(PackClose());
  // Closed: nothing is found any more, and the next open works.
  EXPECT_FALSE(PackFind("ONE.TXT", found));
  EXPECT_FALSE(PackExtract("ONE.TXT"));
  EXPECT_TRUE(PackOpen("second.vlm"));
  EXPECT_TRUE(PackFind("TWO.TXT", found));
}

TEST_F(PackTest, SinkSlotSurvivesOpenAndCloseAndMayBeEmpty) {
  PackImage image;
  image.Add("A.TXT", ToBytes("abc"), 0);
  image.Add("B.TXT", Stream().Lits("xyz").bytes(), 1);
  OpenImage(image);
  PackClose();
  EXPECT_EQ(PackBlockSink, &SinkLog::Sink);
  PackBlockSink = nullptr;  // nobody installed: extraction has no one to call
  ASSERT_TRUE(PackOpen(kContentPackName));
  EXPECT_TRUE(PackExtract("A.TXT"));
  EXPECT_TRUE(PackExtract("B.TXT"));
  EXPECT_TRUE(SinkLog::calls.empty());
}

// --- finding members --------------------------------------------------------

TEST(PackSplitPath, Parts) {
  struct Case {
    std::string text, directory, name, extension;
  } cases[] = {
      {"OUTRO.SCR", "", "OUTRO", ".SCR"},
      {"ABCDEFGHIJKL.TXT", "", "ABCDEFGH", ".TXT"},
      {"A.ABCDE", "", "A", ".ABC"},
      {"A.B.C", "", "A", ".B.C"},
      {"C:\\DIR\\FILE.EXT", "C:\\DIR\\", "FILE", ".EXT"},
      {"C:FILE", "C:", "FILE", ""},
      {"DIR.X\\NAME", "DIR.X\\", "NAME", ""},
      {"DIR\\", "DIR\\", "", ""},
      {".HIDDEN", "", "", ".HID"},
      {"", "", "", ""},
      {std::string(70, 'D') + "\\N.E", std::string(67, 'D'), "N", ".E"},
  };
  for (const Case& c : cases) {
    PathParts p = SplitPath(c.text);
    EXPECT_EQ(p.directory, c.directory) << c.text;
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.extension, c.extension) << c.text;
  }
}

TEST_F(PackTest, WildcardRule) {
  PackImage image;
  for (const char* name : {"DIR\\OUTRO.SCR", "OUTRO.SCR", "outro.scr", "NOEXT", "LONGNAME1.TXT",
                           "LONGNAME2.TXT", "DATA.TEXT1", "DATA.TEXT2", "SONG.SAT"})
    image.Add(name, ToBytes(name), 0);
  OpenImage(image);
  struct Case {
    const char* pattern;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"*.*", "DIR\\OUTRO.SCR"},
      {"*.", "NOEXT"},
      {"*", nullptr},
      {"NOEXT", nullptr},
      {"NOEXT.", "NOEXT"},
      {"OUTRO.SCR", "DIR\\OUTRO.SCR"},
      {"C:\\ELSEWHERE\\OUTRO.SCR", "DIR\\OUTRO.SCR"},
      {"outro.scr", "outro.scr"},
      {"Outro.scr", nullptr},
      {"OUT*.S*", "DIR\\OUTRO.SCR"},
      {"OUT*IGNORED.SCR", "DIR\\OUTRO.SCR"},
      {"?UTRO.SCR", nullptr},
      {"OUTRO.SC", nullptr},
      {"OUTRO.*", "DIR\\OUTRO.SCR"},
      {"LONGNAME2.TXT", "LONGNAME1.TXT"},
      {"DATA.TEXT2", "DATA.TEXT1"},
      {"*.SAT", "SONG.SAT"},
      {"S*.*", "SONG.SAT"},
      {"SONGS.SAT", nullptr},
  };
  for (const Case& c : cases) {
    std::string found = "unchanged";
    bool ok = PackFind(c.pattern, found);
    EXPECT_EQ(ok, c.found != nullptr) << c.pattern;
    EXPECT_EQ(found, c.found ? c.found : "unchanged") << c.pattern;
  }
  // The full names told apart by PackExtract's exact key.
  EXPECT_TRUE(ExtractLogged("LONGNAME2.TXT"));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("LONGNAME2.TXT"));
  EXPECT_TRUE(ExtractLogged("DATA.TEXT1"));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("DATA.TEXT1"));
  EXPECT_FALSE(ExtractLogged("DATA.TEXT"));
  EXPECT_FALSE(ExtractLogged("OUTRO.SC"));
}

TEST_F(PackTest, SixtyFourCharacterNames) {
  std::string base = "LONG." + std::string(58, 'X');
  std::string a = base + "A";
  std::string b = base + "B";
  ASSERT_EQ(a.size(), 64u);
  PackImage image;
  image.Add(a, ToBytes("member a"), 0);
  image.Add(b, ToBytes("member b"), 0);
  OpenImage(image);
  std::string found;
  EXPECT_TRUE(PackFind(b, found));
  EXPECT_EQ(found, a);  // equal in name part and extension: the first one
  EXPECT_TRUE(ExtractLogged(a));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("member a"));
  EXPECT_TRUE(ExtractLogged(b));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("member b"));
  // A longer name is cut to 64 before the comparison.
  EXPECT_TRUE(ExtractLogged(b + "TAIL"));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("member b"));
  // A shorter key is padded with blanks: no prefix match.
  EXPECT_FALSE(ExtractLogged(base));
}

// --- stored members -------------------------------------------------------

TEST_F(PackTest, StoredMembersOneCallPerBlock) {
  std::mt19937 rng(7);
  struct Case {
    size_t size;
    std::vector<size_t> counts;
  } cases[] = {{0, {}}, {1, {1}}, {4096, {4096}}, {4097, {4096, 1}}, {8192, {4096, 4096}}, {10000, {4096, 4096, 1808}}};
  PackImage image;
  std::vector<Bytes> data;
  for (const Case& c : cases) {
    Bytes d(c.size);
    for (uint8_t& x : d) x = uint8_t(rng());
    image.Add("S" + std::to_string(c.size) + ".BIN", d, 0);
    data.push_back(d);
  }
  OpenImage(image);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(ExtractLogged("S" + std::to_string(cases[i].size) + ".BIN"));
    EXPECT_EQ(SinkLog::Counts(), cases[i].counts) << cases[i].size;
    EXPECT_EQ(SinkLog::Joined(), data[i]) << cases[i].size;
  }
}

TEST(PackScramble, KeyRotatesAndUndoesItself) {
  Bytes zeros(40, 0);
  UnscrambleBlock(zeros.data(), zeros.size());
  EXPECT_EQ(zeros, Scramble(Bytes(40, 0)));
  EXPECT_EQ(zeros[0], 0x2B);  // the seed's low byte
  EXPECT_EQ(zeros[16], 0x2B);  // back after 16 rotations
  Bytes text = ToBytes("The economics of developing and manufacturing software");
  Bytes copy = text;
  UnscrambleBlock(copy.data(), copy.size());
  EXPECT_NE(copy, text);
  UnscrambleBlock(copy.data(), copy.size());
  EXPECT_EQ(copy, text);
}

// --- coded members -----------------------------------------------------------

TEST_F(PackTest, CodedMembersFinalCallEvenWhenEmpty) {
  // 8192 zero bytes: matches into the zeroed ring, 18 at a time.
  Stream zeros;
  for (int i = 0; i < 454; ++i) zeros.Match(0, 18);
  zeros.Match(0, 10).Match(0, 10);
  Stream short_one = Stream().Lits("hello");
  PackImage image;
  image.Add("ZEROS.BIN", zeros.bytes(), 1);
  image.Add("EMPTY.BIN", {}, 1);
  image.Add("HELLO.TXT", short_one.bytes(), 1);
  OpenImage(image);

  EXPECT_TRUE(ExtractLogged("ZEROS.BIN"));
  EXPECT_EQ(SinkLog::Counts(), (std::vector<size_t>{4096, 4096, 0}));
  EXPECT_EQ(SinkLog::Joined(), Bytes(8192, 0));

  EXPECT_TRUE(ExtractLogged("EMPTY.BIN"));
  EXPECT_EQ(SinkLog::Counts(), (std::vector<size_t>{0}));

  EXPECT_TRUE(ExtractLogged("HELLO.TXT"));
  EXPECT_EQ(SinkLog::Counts(), (std::vector<size_t>{5}));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("hello"));
}

TEST_F(PackTest, MatchSemantics) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes expected;
  } cases[] = {
      // p one behind r: the last byte repeated 18 times.
      {"overlap by one", Stream().Lit('x').Match(4078, 18).bytes(), ToBytes(std::string(19, 'x'))},
      // p two behind: the pair repeated.
      {"overlap by two", Stream().Lits("ab").Match(4078, 7).bytes(), ToBytes("ababababa")},
      // Nothing written there yet: zeros.
      {"unwritten ring", Stream().Match(0, 10).bytes(), Bytes(10, 0)},
      // Starts in unwritten positions, runs into the literals, then into the
      // bytes this match writes itself (which were zeros a moment ago).
      {"into written", Stream().Lits("AB").Match(4076, 6).bytes(), Bytes{'A', 'B', 0, 0, 'A', 'B', 0, 0}},
      // The source wraps from 4095 to 0, where this match is writing.
      {"source wraps", Stream().Lits("0123456789ABCDEFGH").Match(4090, 8).bytes(),
       ToBytes("0123456789ABCDEFGHCDEFGHCD")},
      // The destination wraps from 4095 to 0 while reading ten behind.
      {"write wraps", Stream().Lits("0123456789").Match(4078, 12).bytes(),
       ToBytes("0123456789012345678901")},
      // After the write position wrapped: the first literals are still there.
      {"after wrap", Stream().Lits("0123456789ABCDEFGHIJ").Match(4078, 18).bytes(),
       ToBytes("0123456789ABCDEFGHIJ0123456789ABCDEFGH")},
  };
  PackImage image;
  for (size_t i = 0; i < std::size(cases); ++i) image.Add("M" + std::to_string(i) + ".BIN", cases[i].stream, 1);
  OpenImage(image);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(ExtractLogged("M" + std::to_string(i) + ".BIN"));
    EXPECT_EQ(SinkLog::Joined(), cases[i].expected) << cases[i].what;
    EXPECT_EQ(LzssDecodeByteByByte(cases[i].stream), cases[i].expected) << cases[i].what;
  }
}

TEST_F(PackTest, StreamCutShortEndsQuietly) {
  Bytes full = Stream().Lits("AB").Match(4078, 5).bytes();  // flag, A, B, i, j
  ASSERT_EQ(full.size(), 5u);
  struct Case {
    size_t keep;
    std::string expected;
  } cases[] = {
      {0, ""},   // nothing at all
      {1, ""},   // a flag byte whose items find no input
      {2, "A"},  // the second literal is missing
      {3, "AB"},
      {4, "AB"},  // cut after the first byte of the match
      {5, "ABABABA"},
  };
  PackImage image;
  for (const Case& c : cases) image.Add("CUT" + std::to_string(c.keep) + ".BIN", Bytes(full.begin(), full.begin() + c.keep), 1);
  OpenImage(image);
  for (const Case& c : cases) {
    EXPECT_TRUE(ExtractLogged("CUT" + std::to_string(c.keep) + ".BIN"));
    EXPECT_EQ(SinkLog::Counts(), std::vector<size_t>{c.expected.size()}) << c.keep;
    EXPECT_EQ(SinkLog::Joined(), ToBytes(c.expected)) << c.keep;
  }
}

TEST_F(PackTest, EveryExtractionStartsWithAZeroedRing) {
  // The first member fills the ring; the second reads positions it never
  // wrote itself and must see zeros, not the first member's bytes.
  Bytes first;
  {
    Stream s;
    for (int i = 0; i < 5000; ++i) s.Lit(uint8_t('a' + i % 26));
    first = s.bytes();
  }
  PackImage image;
  image.Add("FIRST.BIN", first, 1);
  image.Add("SECOND.BIN", Stream().Match(100, 18).Lit('z').bytes(), 1);
  OpenImage(image);
  EXPECT_TRUE(ExtractLogged("FIRST.BIN"));
  Bytes once = SinkLog::Joined();
  EXPECT_EQ(once.size(), 5000u);
  EXPECT_TRUE(ExtractLogged("SECOND.BIN"));
  Bytes expected(18, 0);
  expected.push_back('z');
  EXPECT_EQ(SinkLog::Joined(), expected);
  EXPECT_TRUE(ExtractLogged("FIRST.BIN"));
  EXPECT_EQ(SinkLog::Joined(), once);
}

// The block decoder against the plain definition on random code streams:
// long enough to cross many input and output blocks, with matches of every
// kind (overlapping, wrapping, into unwritten positions).
TEST_F(PackTest, BlockDecoderAgreesWithByteAtATimeDefinition) {
  std::mt19937 rng(2026);
  PackImage image;
  std::vector<Bytes> streams;
  for (int n = 0; n < 24; ++n) {
    Stream s;
    size_t items = rng() % 20000;
    uint32_t r = 4078;  // the decoder's write position
    for (size_t i = 0; i < items; ++i) {
      if (rng() % 3 == 0) {
        s.Lit(uint8_t(rng()));
        r = (r + 1) % 4096;
      } else {
        // Half of them just behind the write position, so that they overlap.
        uint32_t len = 3 + rng() % 16;
        uint32_t pos = rng() % 2 ? uint32_t(rng() % 4096) : (r + 4096 - 1 - rng() % 30) % 4096;
        s.Match(pos, len);
        r = (r + len) % 4096;
      }
    }
    Bytes b = s.bytes();
    b.resize(b.size() - (n % 3 == 1 ? std::min<size_t>(b.size(), 1) : 0));  // some cut short
    streams.push_back(b);
    image.Add("R" + std::to_string(n) + ".BIN", b, 1);
  }
  OpenImage(image);
  for (size_t n = 0; n < streams.size(); ++n) {
    Bytes expected = LzssDecodeByteByByte(streams[n]);
    EXPECT_TRUE(ExtractLogged("R" + std::to_string(n) + ".BIN"));
    EXPECT_EQ(SinkLog::Joined(), expected) << n;
    EXPECT_EQ(LzssDecode(streams[n]), expected) << n;
    // 4096-byte calls, then one final call with the rest (0 included).
    std::vector<size_t> counts(expected.size() / 4096, 4096);
    counts.push_back(expected.size() % 4096);
    EXPECT_EQ(SinkLog::Counts(), counts) << n;
  }
}

TEST_F(PackTest, UnknownMethodDeliversNothing) {
  PackImage image;
  image.Add("ODD.BIN", ToBytes("payload"), 2);
  image.Add("ODDER.BIN", ToBytes("payload"), 0xFFFF);
  OpenImage(image);
  EXPECT_TRUE(ExtractLogged("ODD.BIN"));
  EXPECT_TRUE(ExtractLogged("ODDER.BIN"));
  EXPECT_TRUE(SinkLog::calls.empty());
}

// --- damaged packs --------------------------------------------------------------

TEST_F(PackTest, DamagedEntriesDeliverWhatTheFileHolds) {
  Bytes text = ToBytes("0123456789");
  PackImage image;
  image.Add("GOOD.TXT", text, 0);
  // Offsets and sizes relative to the file as the fixture lays it out: the
  // header is 12 bytes, GOOD.TXT's data follows at 12.
  image.AddRaw({"NEGSIZE.TXT", 12, -5, 0});
  image.AddRaw({"NEGOFF.TXT", -100, 10, 0});
  image.AddRaw({"FAROFF.TXT", 0x7FFFFF00, 10, 0});
  image.AddRaw({"FARCODE.TXT", 0x7FFFFF00, 10, 1});
  image.AddRaw({"HUGE.TXT", 12, 0x7FFFFFFF, 0});   // runs to the end of the file
  image.AddRaw({"HUGECODE.TXT", 12, 0x7FFFFFFF, 1});
  OpenImage(image);
  Bytes file = image.Build();

  EXPECT_TRUE(ExtractLogged("GOOD.TXT"));
  EXPECT_EQ(SinkLog::Joined(), text);
  for (const char* name : {"NEGSIZE.TXT", "NEGOFF.TXT", "FAROFF.TXT"}) {
    EXPECT_TRUE(ExtractLogged(name)) << name;
    EXPECT_TRUE(SinkLog::calls.empty()) << name;
  }
  EXPECT_TRUE(ExtractLogged("FARCODE.TXT"));
  EXPECT_EQ(SinkLog::Counts(), std::vector<size_t>{0});

  // Everything from offset 12 to the end of the file, unscrambled.
  Bytes rest = Scramble(Bytes(file.begin() + 12, file.end()));
  EXPECT_TRUE(ExtractLogged("HUGE.TXT"));
  EXPECT_EQ(SinkLog::Joined(), rest);
  EXPECT_TRUE(ExtractLogged("HUGECODE.TXT"));
  EXPECT_EQ(SinkLog::Joined(), LzssDecodeByteByByte(rest));
}

TEST_F(PackTest, DirectoryRunningPastTheEnd) {
  PackImage image;
  image.Add("ONE.TXT", ToBytes("one"), 0);
  image.Add("TWO.TXT", ToBytes("two"), 0);
  image.override_count = true;
  image.entry_count_override = 30000;
  Bytes file = image.Build();
  file.resize(file.size() - 10);  // the second record is cut
  WriteFile(kContentPackName, file);
  ASSERT_TRUE(PackOpen(kContentPackName));
  std::string found;
  EXPECT_TRUE(PackFind("ONE.TXT", found));
  EXPECT_FALSE(PackFind("TWO.TXT", found));
  EXPECT_EQ(PackDirectoryEntries().size(), 1u);
  EXPECT_TRUE(ExtractLogged("ONE.TXT"));
  EXPECT_EQ(SinkLog::Joined(), ToBytes("one"));
  EXPECT_TRUE(PackClose());

  // A directory offset outside the file: an empty directory.
  for (uint32_t offset : {0x7FFFFFF0u, 0xFFFFFFF0u}) {
    Bytes moved = image.Build();
    PutLe(moved, 4, offset, 4);
    WriteFile(kContentPackName, moved);
    ASSERT_TRUE(PackOpen(kContentPackName));
    EXPECT_FALSE(PackFind("*.*", found));
    EXPECT_TRUE(PackClose());
  }
}

TEST_F(PackTest, DirectoryRecordsAsRead) {
  PackImage image;
  image.Add("A.TXT", ToBytes("aaa"), 0);
  image.Add("B.SAT", ToBytes("bbbb"), 1);
  OpenImage(image);
  std::vector<PackEntry> entries = PackDirectoryEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].FullName(), "A.TXT");
  EXPECT_EQ(entries[0].DataOffset(), 12);
  EXPECT_EQ(entries[0].StoredSize(), 3);
  EXPECT_EQ(entries[0].Method(), 0);
  EXPECT_EQ(entries[1].FullName(), "B.SAT");
  EXPECT_EQ(entries[1].DataOffset(), 15);
  EXPECT_EQ(entries[1].Method(), 1);
  EXPECT_TRUE(PackExtractEntry(0));
  EXPECT_FALSE(PackExtractEntry(2));
}

}  // namespace
}  // namespace packtest
