// `vlm pack` end to end: the built vlm program is run on files in a temporary
// directory. Build then extract gives every file back byte for byte, verify
// catches a flipped byte, and bad input ends with the documented exit codes
// and nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test's SetUp fails at once if this program has not been built; the directory comes from the
// VELMORA_BINARY_DIR macro.
const std::string kVlm = std::string(VELMORA_BINARY_DIR) + "/vlm";

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty vector, so a
// missing output compares unequal to non-empty data.
Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Wraps a word in single quotes for the shell, turning each quote inside it into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s' and blanks or wildcards reach vlm unexpanded.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// code stays -1 when the shell did not end by a normal exit, for example on a signal.
struct ToolRun {
  int code = -1;
  std::string err;
};

class PackToolTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so templ then holds the name of a new, empty directory
  // that TearDown removes with everything in it.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kVlm)) << kVlm << " is not built (ninja vlm)";
    std::string templ = (fs::temp_directory_path() / "velmora-vlm-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vlm pack ARGS` in the temporary directory; stdout goes to `out`.
  ToolRun Pack(const std::vector<std::string>& args, const std::string& out = "stdout.txt") {
    // The cd comes first so that relative member names, `out` and stderr.txt all resolve inside
    // dir_; stderr.txt is overwritten on every run.
    std::string cmd = "cd " + Quote(dir_.string()) + " && " + Quote(kVlm) + " pack";
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(out) + " 2>stderr.txt";
    int status = std::system(cmd.c_str());
    ToolRun r;
    // WEXITSTATUS is meaningful only after a normal exit, hence the WIFEXITED check.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes err = ReadBytes(dir_ / "stderr.txt");
    r.err.assign(err.begin(), err.end());
    return r;
  }
  fs::path dir_;
};

// The fixed seed keeps NOISE.BIN the same on every run. The text repeats and compresses well, and
// blocky holds runs of 300 equal bytes (values 0 to 13 over 4097 bytes). The list covers an empty
// member, a name without a dot and a 60+4 = 64-character name, which is the longest the tool
// accepts.
std::vector<std::pair<std::string, Bytes>> SampleFiles() {
  std::mt19937 rng(3);
  Bytes noise(30000);
  for (uint8_t& b : noise) b = uint8_t(rng());
  std::string text;
  for (int i = 0; i < 900; ++i)
    text += "\x1b[1;3" + std::to_string(i % 8) + "m Row " + std::to_string(i) + ": the last issue of velmora\r\n";
  Bytes blocky(4097);
  for (size_t i = 0; i < blocky.size(); ++i) blocky[i] = uint8_t(i / 300);
  return {
      {"BYEBYE.ANS", Bytes(text.begin(), text.end())},
      {"NOISE.BIN", noise},
      {"EMPTY.INT", {}},
      {"ZEROS.SCR", Bytes(8192, 0)},
      {"BLOCK.SAT", blocky},
      {"NOEXT", {'n', 'o'}},
      {std::string(60, 'L') + ".TXT", {'6', '4'}},
  };
}

TEST_F(PackToolTest, BuildThenExtractGivesEveryFileBack) {
  auto files = SampleFiles();
  // The pack is built twice, coded and then stored; the inputs are rewritten and issue.vlm is
  // overwritten on the second pass.
  for (bool store : {false, true}) {
    std::vector<std::string> args = {"build", "-o", "issue.vlm"};
    if (store) args.push_back("--store");
    for (auto& [name, data] : files) {
      WriteBytes(dir_ / name, data);
      args.push_back(name);
    }
    ToolRun built = Pack(args);
    ASSERT_EQ(built.code, 0) << built.err;
    for (auto& [name, data] : files) {
      // A name without a dot is matched only by the pattern with a trailing dot, so NOEXT is asked
      // for as "NOEXT.".
      std::string pattern = name.find('.') == std::string::npos ? name + "." : name;
      ToolRun to_file = Pack({"extract", "issue.vlm", pattern, "-o", "back.bin"});
      EXPECT_EQ(to_file.code, 0) << name << to_file.err;
      EXPECT_EQ(ReadBytes(dir_ / "back.bin"), data) << name;
      // Without -o the member goes to standard output, which Pack redirects into piped.bin.
      ToolRun to_stdout = Pack({"extract", "issue.vlm", pattern}, "piped.bin");
      EXPECT_EQ(to_stdout.code, 0) << name;
      EXPECT_EQ(ReadBytes(dir_ / "piped.bin"), data) << name;
    }
    ToolRun verified = Pack({"verify", "issue.vlm"});
    EXPECT_EQ(verified.code, 0) << verified.err;

    ToolRun listed = Pack({"list", "issue.vlm"}, "list.txt");
    EXPECT_EQ(listed.code, 0);
    Bytes l = ReadBytes(dir_ / "list.txt");
    std::string list(l.begin(), l.end());
    EXPECT_NE(list.find("BYEBYE.ANS"), std::string::npos);
    // The listing mentions lzss exactly when the pack was built without --store.
    EXPECT_EQ(list.find("lzss") != std::string::npos, !store) << list;
  }
}

TEST_F(PackToolTest, CodedPackIsSmallerAndWildcardsFollowTheReader) {
  auto files = SampleFiles();
  std::vector<std::string> args = {"build", "-o", "issue.vlm"};
  for (auto& [name, data] : files) {
    WriteBytes(dir_ / name, data);
    args.push_back(name);
  }
  ASSERT_EQ(Pack(args).code, 0);
  // args[2] is the output name following "build -o", and --store goes in at index 3, before the
  // file names.
  args[2] = "stored.vlm";
  args.insert(args.begin() + 3, "--store");
  ASSERT_EQ(Pack(args).code, 0);
  // The coded pack must be under 80% of the stored one: size*10 < stored*8.
  EXPECT_LT(fs::file_size(dir_ / "issue.vlm") * 10, fs::file_size(dir_ / "stored.vlm") * 8);

  // *.SAT matches only BLOCK.SAT (files[4]). *.* matches several members, and the one extracted is
  // files[0], the first in build order.
  EXPECT_EQ(Pack({"extract", "issue.vlm", "*.SAT", "-o", "w.bin"}).code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "w.bin"), files[4].second);
  EXPECT_EQ(Pack({"extract", "issue.vlm", "*.*", "-o", "w.bin"}).code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "w.bin"), files[0].second);
  EXPECT_EQ(Pack({"extract", "issue.vlm", "byebye.ans", "-o", "w.bin"}).code, 1);  // case matters
  EXPECT_EQ(Pack({"extract", "issue.vlm", "NOEXT", "-o", "w.bin"}).code, 1);        // needs "NOEXT."
}

TEST_F(PackToolTest, VerifyNamesTheMemberWithAFlippedByte) {
  auto files = SampleFiles();
  std::vector<std::string> args = {"build", "-o", "issue.vlm"};
  for (auto& [name, data] : files) {
    WriteBytes(dir_ / name, data);
    args.push_back(name);
  }
  ASSERT_EQ(Pack(args).code, 0);
  Bytes pack = ReadBytes(dir_ / "issue.vlm");
  // Find where NOISE.BIN's stored bytes are (second entry: offset at 71) and
  // flip one bit in its middle; then one in the coded BYEBYE.ANS.
  auto entry_offset = [&](size_t index) {
    // The test's view of the layout is a 12-byte header followed by 85-byte entries in build
    // order. Bytes 71 to 74 of an entry hold its data offset, least significant byte first.
    const uint8_t* e = pack.data() + 12 + index * 85;
    return size_t(e[71] | e[72] << 8 | e[73] << 16 | e[74] << 24);
  };
  struct Case {
    size_t entry;
    const char* name;
  } cases[] = {{1, "NOISE.BIN"}, {0, "BYEBYE.ANS"}, {4, "BLOCK.SAT"}};
  for (const Case& c : cases) {
    Bytes damaged = pack;
    // Flips one bit 40 bytes into the member's data. Verify must exit 1 and name this member and
    // the pack file, but not the other damaged cases.
    damaged[entry_offset(c.entry) + 40] ^= 0x10;
    WriteBytes(dir_ / "damaged.vlm", damaged);
    ToolRun r = Pack({"verify", "damaged.vlm"});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("damaged.vlm"), std::string::npos) << r.err;
    for (const Case& other : cases) {
      if (other.name != c.name) {
        EXPECT_EQ(r.err.find(other.name), std::string::npos) << r.err;
      }
    }
  }
  // A directory cut short is damage too.
  Bytes cut(pack.begin(), pack.begin() + 12 + 85 * 2 + 20);
  // The cut file is 12 + 2*85 + 20 = 202 bytes long, so the third directory entry ends partway
  // through.
  WriteBytes(dir_ / "cut.vlm", cut);
  ToolRun r = Pack({"verify", "cut.vlm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("directory"), std::string::npos) << r.err;
}

// A 65-character name is one over the limit, and sub/A.TXT shares its name with A.TXT. Each case
// must exit 2 with its message and leave no out.vlm.
TEST_F(PackToolTest, BadNamesWriteNothing) {
  WriteBytes(dir_ / "A.TXT", {'a'});
  WriteBytes(dir_ / (std::string(65, 'N')), {'n'});
  WriteBytes(dir_ / "TWO WORDS.TXT", {'t'});
  fs::create_directory(dir_ / "sub");
  WriteBytes(dir_ / "sub" / "A.TXT", {'b'});
  struct Case {
    std::vector<std::string> files;
    const char* message;
  } cases[] = {
      {{"A.TXT", std::string(65, 'N')}, "64"},
      {{"TWO WORDS.TXT"}, "blank"},
      {{"A.TXT", "sub/A.TXT"}, "twice"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build", "-o", "out.vlm"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ToolRun r = Pack(args);
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.vlm")) << c.message;
  }
  // A missing input: the file is named, nothing is written, no temporary left.
  ToolRun r = Pack({"build", "-o", "out.vlm", "A.TXT", "MISSING.TXT"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("MISSING.TXT"), std::string::npos) << r.err;
  // No file whose name contains out.vlm may remain, whether the pack itself or anything named
  // after it.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("out.vlm"), std::string::npos) << e.path();
}

TEST_F(PackToolTest, ErrorsAndUsage) {
  WriteBytes(dir_ / "A.TXT", {'a'});
  // This 12-byte file must still be refused as not a content pack.
  WriteBytes(dir_ / "notpack.vlm", {'V', 'L', 'M', '!', 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(Pack({"build", "-o", "p.vlm", "A.TXT"}).code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* in_stderr;
  } cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate"}, 2, "frobnicate"},
      {{"build", "A.TXT"}, 2, "-o"},
      {{"build", "-o", "x.vlm"}, 2, "FILE is required"},
      {{"build", "-o", "x.vlm", "--fast", "A.TXT"}, 2, "--fast"},
      {{"list"}, 2, "PACK"},
      {{"extract", "p.vlm"}, 2, "PATTERN"},
      {{"verify", "p.vlm", "extra"}, 2, "PACK"},
      {{"list", "nothere.vlm"}, 1, "nothere.vlm: no such file"},
      {{"verify", "notpack.vlm"}, 1, "notpack.vlm: not a content pack"},
      {{"extract", "p.vlm", "B.TXT"}, 1, "no member matches B.TXT"},
      {{"extract", "nothere.vlm", "A.TXT"}, 1, "nothere.vlm"},
  };
  // The joined arguments are printed with any failure so the failing case can be identified.
  for (const Case& c : cases) {
    ToolRun r = Pack(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(r.code, c.code) << joined << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << joined << r.err;
  }
  // Each subcommand's --help exits 0 and writes text naming "vlm pack SUB" to standard output.
  for (const char* sub : {"build", "list", "extract", "verify"}) {
    ToolRun r = Pack({sub, "--help"}, "help.txt");
    EXPECT_EQ(r.code, 0) << sub;
    Bytes h = ReadBytes(dir_ / "help.txt");
    EXPECT_NE(std::string(h.begin(), h.end()).find(std::string("vlm pack ") + sub), std::string::npos) << sub;
  }
}

}  // namespace
