// The editor's checks, run as an editor runs them: `vlm pack check` and the
// warnings of `vlm pack build` on packs with one mistake each, the cut at the
// end-of-file byte, `vlm song` refusing files that are not songs, `vlm ansi
// info` and `render`, and the table maker's messages for a wrong menu or
// song list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kBuild = VELMORA_BINARY_DIR;
const fs::path kSource = VELMORA_SOURCE_DIR;

Bytes Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spill(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

using Result = ToolResult;

class ContentToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBuild / "vlm")) << "vlm is not built";
    ASSERT_TRUE(fs::exists(kBuild / "velmora.vlm")) << "the content pack is not built";
    dir_ = fs::temp_directory_path() / ("velmora_content_tools_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs PROGRAM ARGS... in the temporary folder.
  Result Run(const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = program;
    for (const std::string& a : args) cmd += " '" + a + "'";
    return RunToolIn(dir_, cmd);
  }
  Result Vlm(const std::vector<std::string>& args) { return Run((kBuild / "vlm").string(), args); }

  // The issue's members as the build made them, by member name.
  static std::map<std::string, Bytes> IssueMembers() {
    std::map<std::string, Bytes> m;
    for (const auto& e : fs::directory_iterator(kBuild / "content" / "articles"))
      m[e.path().filename().string()] = Slurp(e.path());
    for (const char* song : {"SYNTH.SAT", "INGAME.SAT", "RAINBOW.SAT", "SCALES.SAT"})
      m[song] = Slurp(kBuild / "content" / song);
    m["OUTRO.SCR"] = Slurp(kBuild / "content" / "picture" / "OUTRO.SCR");
    return m;
  }
  // Writes the members into a folder of their own and builds a pack of them.
  Result BuildPack(const std::map<std::string, Bytes>& members, const std::string& pack, bool strict) {
    fs::path files = dir_ / (pack + ".files");
    fs::create_directories(files);
    std::vector<std::string> args = {"pack", "build", "-o", pack};
    if (strict) args.push_back("--strict");
    for (const auto& [name, bytes] : members) {
      Spill(files / name, bytes);
      args.push_back((files / name).string());
    }
    return Vlm(args);
  }
  fs::path dir_;
};

// A PNG of noise: big enough to pass for a song by its size alone.
Bytes NoisePng(const fs::path& path) {
  std::mt19937 rng(15);
  std::vector<uint8_t> rgb(120 * 80 * 3);
  for (uint8_t& b : rgb) b = uint8_t(rng());
  EXPECT_TRUE(frontend::WritePngRgb(path.string(), 120, 80, rgb));
  return Slurp(path);
}

TEST_F(ContentToolsTest, PackCheckNamesEachMistakeOnOneLine) {
  const std::map<std::string, Bytes> issue = IssueMembers();
  EXPECT_EQ(Vlm({"pack", "check", (kBuild / "velmora.vlm").string()}).code, 0);
  Result own = BuildPack(issue, "own.vlm", true);
  ASSERT_EQ(own.code, 0) << own.err;
  EXPECT_EQ(own.err, "");

  Bytes rainbow_loops = issue.at("RAINBOW.SAT");
  rainbow_loops[1097] = 200;  // goes on at a position it never plays
  struct Case {
    const char* what;
    std::function<void(std::map<std::string, Bytes>&)> change;
    std::vector<std::string> said;
  } cases[] = {
      {"picture in lower case",
       [](auto& m) { m["outro.scr"] = m["OUTRO.SCR"], m.erase("OUTRO.SCR"); },
       {"OUTRO.SCR", "there is outro.scr"}},
      {"pixels without the palette",
       [](auto& m) { m["OUTRO.SCR"].erase(m["OUTRO.SCR"].begin(), m["OUTRO.SCR"].begin() + 768); },
       {"64000 bytes", "64768"}},
      {"palette above 63", [](auto& m) { m["OUTRO.SCR"][5] = 64; }, {"palette byte 5 is 64"}},
      {"article missing", [](auto& m) { m.erase("MOTH.INT"); }, {"Moth, tracker musician", "no member MOTH.INT"}},
      {"a PNG for a song", [this](auto& m) { m["SCALES.SAT"] = NoisePng(dir_ / "noise.png"); },
       {"song 4 SCALES.SAT", "not a song image"}},
      {"song restarting where it does not play", [&](auto& m) { m["RAINBOW.SAT"] = rainbow_loops; },
       {"song 3 RAINBOW.SAT", "position 200"}},
      {"song missing", [](auto& m) { m.erase("SYNTH.SAT"); }, {"song 1: no member SYNTH.SAT"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Bytes> members = issue;
    c.change(members);
    const std::string pack = "case" + std::to_string(n++) + ".vlm";
    Result built = BuildPack(members, pack, false);
    EXPECT_EQ(built.code, 0) << built.err;
    EXPECT_EQ(Lines(built.err), 1u) << built.err;
    EXPECT_NE(built.err.find("warning"), std::string::npos) << built.err;

    Result checked = Vlm({"pack", "check", pack});
    EXPECT_EQ(checked.code, 1);
    EXPECT_EQ(Lines(checked.err), 1u) << checked.err;
    for (const std::string& s : c.said) EXPECT_NE(checked.err.find(s), std::string::npos) << checked.err;

    Result strict = BuildPack(members, "strict.vlm", true);
    EXPECT_EQ(strict.code, 1);
    EXPECT_NE(strict.err.find("error"), std::string::npos) << strict.err;
    EXPECT_FALSE(fs::exists(dir_ / "strict.vlm"));
  }
}

TEST_F(ContentToolsTest, ArticlesArePackedUpToTheEndOfFileByte) {
  const std::string art = "\x1b[1;33mNews\r\n";
  Bytes sauce(128, ' ');
  std::copy_n("SAUCE00", 7, sauce.begin());
  Bytes with_record = Text(art);
  with_record.push_back(0x1A);
  with_record.insert(with_record.end(), sauce.begin(), sauce.end());
  Bytes binary = {1, 2, 0x1A, 3, 4};
  std::map<std::string, Bytes> members = {
      {"BYEBYE.ANS", with_record}, {"NEWS.ANS", with_record}, {"ART.1", with_record}, {"DATA.BIN", binary}};
  ASSERT_EQ(BuildPack(members, "cut.vlm", false).code, 0);
  for (const char* name : {"BYEBYE.ANS", "NEWS.ANS", "ART.1"}) {
    ASSERT_EQ(Vlm({"pack", "extract", "cut.vlm", name, "-o", "back"}).code, 0);
    EXPECT_EQ(Slurp(dir_ / "back"), Text(art)) << name;
  }
  ASSERT_EQ(Vlm({"pack", "extract", "cut.vlm", "DATA.BIN", "-o", "back"}).code, 0);
  EXPECT_EQ(Slurp(dir_ / "back"), binary) << "only articles are cut";
}

TEST_F(ContentToolsTest, SongToolsRefuseFilesThatAreNotSongs) {
  NoisePng(dir_ / "noise.png");
  Spill(dir_ / "short.txt", Text("not a song at all\n"));
  Bytes no_positions = Slurp(kBuild / "content" / "INGAME.SAT");
  no_positions[1096] = 0;
  Spill(dir_ / "NOPOS.SAT", no_positions);
  Spill(dir_ / "PICTURE.SCR", Slurp(kBuild / "content" / "picture" / "OUTRO.SCR"));
  struct Case {
    const char* file;
    const char* why;
  } cases[] = {{"noise.png", "not a song image"},
               {"short.txt", "shorter than the 2190 bytes"},
               {"NOPOS.SAT", "plays 0 positions"},
               {"PICTURE.SCR", "more than the player's buffer"}};
  for (const Case& c : cases) {
    for (std::vector<std::string> args : {std::vector<std::string>{"song", "decompile", c.file},
                                          {"song", "render", c.file, "--seconds", "1", "-o", "x.wav"}}) {
      SCOPED_TRACE(args[1] + " " + c.file);
      Result r = Vlm(args);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Lines(r.err), 1u) << r.err;
      EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  for (const char* song : {"SYNTH.SAT", "INGAME.SAT", "RAINBOW.SAT", "SCALES.SAT"})
    EXPECT_EQ(Vlm({"song", "decompile", (kBuild / "content" / song).string()}).code, 0) << song;
}

std::string Rows(int n, const std::string& prefix = "") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + "row " + std::to_string(i) + "\r\n";
  return s;
}

Bytes WithSauce(const std::string& text, const std::string& title, const std::string& author,
                const std::string& group, uint16_t width, uint8_t flags, const std::string& font) {
  Bytes b = Text(text);
  b.push_back(0x1A);
  Bytes r(128, 0);
  auto put = [&](size_t at, const std::string& s, size_t n) {
    std::fill_n(r.begin() + long(at), n, ' ');
    std::copy_n(s.begin(), std::min(n, s.size()), r.begin() + long(at));
  };
  put(0, "SAUCE00", 7);
  put(7, title, 35);
  put(42, author, 20);
  put(62, group, 20);
  put(82, "19960401", 8);
  r[94] = 1;  // character art
  r[95] = 1;  // ANSI
  r[96] = uint8_t(width);
  r[97] = uint8_t(width >> 8);
  r[105] = flags;
  std::copy(font.begin(), font.end(), r.begin() + 106);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes NoEndOfFile(Bytes b) {
  b.erase(std::find(b.begin(), b.end(), uint8_t{0x1A}));
  return b;
}

TEST_F(ContentToolsTest, AnsiInfoTellsRowsCutAndRecord) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> said;
    std::vector<std::string> not_said;
  } cases[] = {
      {"plain", Text(Rows(30)), {"rows: 31\n", "cut: no\n", "scrolls: yes", "SAUCE: none"}, {"warning"}},
      {"one screen", Text(Rows(10)), {"rows: 11\n", "scrolls: no"}, {"warning"}},
      {"too long", Text(Rows(500)), {"cut: yes, the viewer keeps 395 of its 501 rows", "warning: the viewer stops"}, {}},
      {"drawn elsewhere",
       WithSauce(Rows(40, "\x1b[5;31m"), "Night Train", "Ghost", "Ice Nine", 160, 0, "Amiga Topaz 1"),
       {"end-of-file byte at offset", "rows: 41\n", "SAUCE title: Night Train\n", "SAUCE author: Ghost\n",
        "SAUCE group: Ice Nine\n", "SAUCE date: 19960401\n", "SAUCE width: 160\n", "SAUCE font: Amiga Topaz 1\n",
        "SAUCE bright backgrounds: no", "warning: drawn 160 columns wide",
        "warning: drawn for the font \"Amiga Topaz 1\"", "warning: meant to blink"},
       {}},
      {"drawn for the magazine", WithSauce(Rows(40, "\x1b[5;31m"), "Ok", "Me", "", 80, 1, "IBM VGA"),
       {"SAUCE width: 80\n", "SAUCE font: IBM VGA\n", "SAUCE bright backgrounds: yes"},
       {"warning"}},
      {"record without the end-of-file byte", NoEndOfFile(WithSauce(Rows(3), "Ok", "Me", "", 80, 1, "IBM VGA")),
       {"SAUCE title: Ok\n", "rows: 5\n", "warning: no end-of-file byte before the SAUCE record"},
       {"end-of-file byte at"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spill(dir_ / "ART.ANS", c.file);
    Result r = Vlm({"ansi", "info", "ART.ANS"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    for (const std::string& s : c.not_said) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  }
}

// The first 24 rows of the economics article, drawn by the tool, are what
// the viewer shows above its status line when the article opens.
TEST_F(ContentToolsTest, AnsiRenderDrawsWhatTheViewerShows) {
  const fs::path article = kBuild / "content" / "articles" / "ART.1";
  ASSERT_EQ(Vlm({"ansi", "render", article.string(), "-o", "top.png", "--rows", "1-24"}).code, 0);
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<uint8_t> drawn, golden;
  ASSERT_TRUE(frontend::ReadPngRgb((dir_ / "top.png").string(), w, h, drawn));
  ASSERT_TRUE(frontend::ReadPngRgb((kSource / "tests" / "golden" / "article.png").string(), gw, gh, golden));
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 24 * 16);
  ASSERT_EQ(gw, 720);
  golden.resize(drawn.size());  // the status line below is not the article's
  EXPECT_TRUE(drawn == golden);

  ASSERT_EQ(Vlm({"ansi", "render", article.string(), "-o", "all.png"}).code, 0);
  ASSERT_TRUE(frontend::ReadPngRgb((dir_ / "all.png").string(), w, h, drawn));
  Result info = Vlm({"ansi", "info", article.string()});
  const int rows = std::stoi(info.out.substr(info.out.find("rows: ") + 6));
  EXPECT_EQ(h, rows * 16);
  EXPECT_GT(rows, 100);

  for (const char* bad : {"0-5", "5-4", "1-401", "x"})
    EXPECT_EQ(Vlm({"ansi", "render", article.string(), "-o", "bad.png", "--rows", bad}).code, 2) << bad;
  EXPECT_EQ(Vlm({"ansi", "render", "missing.ans", "-o", "bad.png"}).code, 1);
}

TEST_F(ContentToolsTest, TableMakerNamesTheLineOfEachMistake) {
  const std::string maker = "python3 '" + (kSource / "content" / "make_tables.py").string() + "'";
  struct Case {
    const char* kind;
    std::string text;
    std::string said;
  } cases[] = {
      {"menu", "menu root\nyellow BYEBYE.ANS Fine\npurple NEWS.ANS Bad colour\n", "menu.txt:3: 'purple'"},
      {"menu", "menu root\n# note\n14 INTERVIEW.ANS Too long a name\n", "menu.txt:3: 'INTERVIEW.ANS' is longer"},
      {"menu", "menu root\n14 >extra More\n", "menu.txt:2: there is no 'menu extra'"},
      {"menu", "menu root\n14 README Nothing\n", "menu.txt:2: 'README' has no '.'"},
      {"menu", "yellow BYEBYE.ANS Before any menu\n", "menu.txt:1: the first line must start a menu"},
      {"songs", "A.SAT\nB.SAT x\nC.SAT y\n", "3 songs; the program needs 4"},
      {"songs", "A.SAT\nB.SAT\nC.SAT\nD.SAT \"" + std::string(30, 'x') + "\"\n", "menu.txt:4: the title is 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Spill(dir_ / "menu.txt", Text(c.text));
    Result r = Run(maker, {c.kind, "menu.txt", "-o", "out.cpp"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // A submenu: its entries follow the root's, and the link is its index.
  Spill(dir_ / "menu.txt", Text("menu root\nwhite:blue >more More\nmenu more\n12 NEWS.ANS \xc3\x89t\xc3\xa9\n"));
  Result r = Run(maker, {"menu", "menu.txt", "-o", "out.cpp"});
  ASSERT_EQ(r.code, 0) << r.err;
  Bytes out = Slurp(dir_ / "out.cpp");
  std::string cpp(out.begin(), out.end());
  EXPECT_NE(cpp.find("{0, \"More\", \"\", 31, 1},\n    {1, \"\\220t\\202\", \"NEWS.ANS\", 12, -1},"), std::string::npos)
      << cpp;
  EXPECT_NE(cpp.find("kIssueMenuCount = 2;"), std::string::npos) << cpp;
}

}  // namespace

// A chip log whose last write lies further out than one render can hold is
// refused with one line, however far out it is; a near one renders a second on.
TEST_F(ContentToolsTest, ChipRenderRefusesALogReachingPastWhatARenderHolds) {
  struct Case {
    const char* last_sample;
    int code;
  } cases[] = {{"9223372036854775000", 1}, {"2147483648", 1}, {"100", 0}};
  for (const auto& c : cases) {
    Spill(dir_ / "far.log", Text(std::string("0 20 01\n") + c.last_sample + " B0 20\n"));
    const Result r = Vlm({"chip", "render", "far.log", "-o", "far.raw"});
    EXPECT_EQ(r.code, c.code) << c.last_sample << ": " << r.err;
    if (c.code == 0) {
      EXPECT_EQ(fs::file_size(dir_ / "far.raw"), size_t(2 * (100 + 49716)));
    } else {
      EXPECT_EQ(Lines(r.err), 1u) << r.err;
    }
  }
}
