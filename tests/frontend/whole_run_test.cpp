// The velmora program itself, headless, from the C64 screen to the closing
// screen: exit codes, screenshots and textshots of every stage against the
// kept reference pictures, and the recorded sound.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/common/png.h"

namespace fs = std::filesystem;

namespace {

// Runs the built velmora program headless through the shell with a written script, then checks
// what it leaves behind: exit code and stderr, PNG screenshots compared byte for byte against the
// pictures in tests/golden, 25-line textshots, and WAV recordings. The WholeRun fixture gives each
// test a fresh temporary folder; Run writes the script there with "@/" pointing into it, and Out
// and Lines read the captures back. ReadWav and Rms turn a recording into samples and the loudness
// over a span of seconds. Setting VELMORA_UPDATE_GOLDEN makes ExpectSamePicture copy each capture
// over its reference instead of comparing.
const fs::path kBinary = fs::path(VELMORA_BINARY_DIR) / "velmora";
const fs::path kGolden = fs::path(VELMORA_SOURCE_DIR) / "tests" / "golden";

// exit_code stays -1 when the process did not end with an exit, for example when a signal killed
// it, since Run sets it only when WIFEXITED holds.
struct RunResult {
  int exit_code = -1;
  std::string stderr_text;
};

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test's name, so different tests and separate test
    // processes get separate folders; remove_all clears anything already there under the same
    // name.
    dir_ = fs::temp_directory_path() /
           ("velmora-run-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Every capture is deleted here, so each test must read its files before it ends.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs velmora in the build folder (where velmora.vlm is) with the script.
  // "@/" in the script stands for this test's own folder.
  RunResult Run(std::string script, const std::string& extra = "") {
    // Each "@/" becomes the folder path with a slash, so "screenshot @/boot.png" names boot.png in
    // this test's folder; the search starts again from the beginning after each replacement.
    for (size_t at; (at = script.find("@/")) != std::string::npos;) script.replace(at, 2, dir_.string() + "/");
    fs::path script_path = dir_ / "script.txt";
    std::ofstream(script_path) << script;
    fs::path err = dir_ / "stderr.txt";
    // The cd comes first because the program is run from the build folder; extra is pasted in
    // unquoted, so callers quote their own paths, as the tests do around Out(...).
    std::string cmd = "cd '" + std::string(VELMORA_BINARY_DIR) + "' && '" + kBinary.string() +
                      "' --display headless --script '" + script_path.string() + "' " + extra + " 2>'" +
                      err.string() + "'";
    // std::system gives a wait status, not an exit code; the shell's exit is the program's, as it
    // runs last in the && chain.
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    r.stderr_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
  }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }
  // A missing file gives an empty vector, so the size checks of 25 lines also catch a textshot
  // that was never written.
  std::vector<std::string> Lines(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  fs::path dir_;
};

// The whole issue with a capture at every stage. Times follow the intro's
// own pace: the boot screen types for about 16 s before the logo comes.
const char* kTourScript = R"(# boot screen, logo and scroller, picture
wait 5000
screenshot @/boot.png
wait 13000
screenshot @/logo.png
key Space
wait 3000
screenshot @/picture.png
key Space
wait 4000
screenshot @/menu.png
textshot @/menu.txt
# the economics article, scrolled past row 100 and back
key Down Down Down Down Enter
wait 1500
screenshot @/article.png
textshot @/article_top.txt
key PgDn PgDn PgDn
wait 6000
textshot @/article_scrolled.txt
key Home
wait 500
key Esc
wait 1500
textshot @/menu_after.txt
key F9
wait 1000
screenshot @/music.png
key Esc
wait 1000
key F4
wait 500
key Esc
wait 3000
screenshot @/closing.png
textshot @/closing.txt
)";

void ExpectSamePicture(const std::string& actual, const std::string& golden_name) {
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  std::vector<uint8_t> a, b;
  std::string error;
  ASSERT_TRUE(frontend::ReadPngRgb(actual, w1, h1, a, &error)) << error;
  fs::path golden = kGolden / golden_name;
  // Any value of the variable counts, even an empty one.
  if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    return;
  }
  ASSERT_TRUE(frontend::ReadPngRgb(golden.string(), w2, h2, b, &error)) << error;
  EXPECT_EQ(w1, w2) << golden_name;
  EXPECT_EQ(h1, h2) << golden_name;
  // Only the bytes both images have are compared; a difference in size is reported by the width
  // and height checks above.
  size_t differing = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u) << golden_name << " differs from the kept picture (VELMORA_UPDATE_GOLDEN=1 renews it)";
}

}  // namespace

// The tour script is run once, and every capture it makes is checked against its kept picture and
// its expected text.
TEST_F(WholeRun, EveryStageMatchesItsReferencePicture) {
  RunResult r = Run(kTourScript);
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  struct Stage {
    const char* file;
    int width, height;
  } stages[] = {{"boot.png", 360, 240}, {"logo.png", 360, 240}, {"picture.png", 320, 200},
                {"menu.png", 720, 400}, {"article.png", 720, 400}, {"music.png", 720, 400},
                {"closing.png", 720, 400}};
  // The sizes tell the modes apart: 360 x 240 for the two intro stages, 320 x 200 for the picture,
  // 720 x 400 for the text screens.
  for (const auto& s : stages) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(frontend::ReadPngRgb(Out(s.file), w, h, rgb)) << s.file;
    EXPECT_EQ(w, s.width) << s.file;
    EXPECT_EQ(h, s.height) << s.file;
    ExpectSamePicture(Out(s.file), s.file);
  }

  auto menu = Lines("menu.txt");
  ASSERT_EQ(menu.size(), 25u);
  // Row indexes count from zero, so menu[24] is the bottom row, where the status line sits.
  EXPECT_NE(menu[13].find("Goodbye Velmora"), std::string::npos);
  EXPECT_NE(menu[17].find("The Economics of Developing and Manufacturing Software"), std::string::npos);
  EXPECT_NE(menu[24].find("[F9]-ChangeSong"), std::string::npos);
  EXPECT_EQ(Lines("menu_after.txt"), menu) << "the menu comes back as it was";

  auto top = Lines("article_top.txt");
  auto scrolled = Lines("article_scrolled.txt");
  ASSERT_EQ(top.size(), 25u);
  ASSERT_EQ(scrolled.size(), 25u);
  EXPECT_EQ(top[24], scrolled[24]) << "the status line stays on the bottom row";
  EXPECT_NE(top[0], scrolled[0]);

  auto closing = Lines("closing.txt");
  ASSERT_EQ(closing.size(), 25u);
  // The title line fills exactly 80 columns: 12 spaces, the 56 characters of the title, then 12
  // spaces.
  EXPECT_EQ(closing[0], std::string(12, ' ') + "VELMORA Issue \"The Last One\"  VER 1.31 - It has been fun" +
                            std::string(12, ' '));
}

TEST_F(WholeRun, ExitCodesOfTheScriptRunner) {
  // An unknown key name exits with 2 and names the script line; a script used up while the program
  // waits for a key exits with 3.
  RunResult r = Run("wait 100\nkey Nowhere\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.stderr_text.find("script line 2"), std::string::npos) << r.stderr_text;

  r = Run("wait 1000\n");
  EXPECT_EQ(r.exit_code, 3) << "the script is used up while the program waits for a key";

  // The program ends before the script: captures still run on the last screen.
  r = Run("wait 1000\nkey Space\nwait 20000\nkey Space\nwait 4000\nkey Esc\nwait 5000\nkey Down\n"
          "textshot @/late.txt\n");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  auto late = Lines("late.txt");
  ASSERT_EQ(late.size(), 25u);
  EXPECT_NE(late[0].find("VER 1.31"), std::string::npos);
}

namespace {

// The first 44 bytes are skipped as the WAV header, and each pair of bytes after it is read as a
// little-endian 16-bit sample; an odd last byte is dropped, and a missing file gives no samples.
std::vector<int16_t> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return samples;
}

double Rms(const std::vector<int16_t>& s, double from_s, double to_s) {
  // 49716 samples stand for one second, so the span from 18 s to 20 s covers samples 894888 to
  // 994320; a span that starts past the end gives 0.
  size_t a = size_t(from_s * 49716), b = std::min(s.size(), size_t(to_s * 49716));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

}  // namespace

// Two runs of the same script must record identical samples, and the loudness in each time window
// shows which song, or silence, was playing.
TEST_F(WholeRun, RecordedMusicIsTheSameOnEveryRun) {
  // Intro song from the logo on, song 2 in the menu, F1-F3 in the window,
  // silence after F4.
  const char* script =
      "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 6000\n"
      "key F9\nwait 3000\nkey F2\nwait 3000\nkey F3\nwait 3000\nkey F1\nwait 3000\nkey Esc\nwait 2000\n"
      "key F4\nwait 4000\nkey Esc\nwait 3000\n";
  ASSERT_EQ(Run(script, "--record-audio '" + Out("a.wav") + "'").exit_code, 0);
  ASSERT_EQ(Run(script, "--record-audio '" + Out("b.wav") + "'").exit_code, 0);
  auto a = ReadWav(Out("a.wav"));
  auto b = ReadWav(Out("b.wav"));
  // At least 40 seconds must have been recorded, or the windows checked below would fall past the
  // end.
  ASSERT_GT(a.size(), size_t(49716) * 40);
  EXPECT_TRUE(a == b) << "the recording differs between two runs";
  // The logo comes at about 16.4 s, the menu at about 23.4 s; F2 at 30 s, F3
  // at 33 s, F1 at 36 s, F4 at 41 s.
  EXPECT_LT(Rms(a, 1, 10), 50) << "no music while the boot screen types";
  EXPECT_GT(Rms(a, 18, 20), 300) << "the intro song under the logo";
  EXPECT_GT(Rms(a, 24, 26), 300) << "song 2 in the menu";
  EXPECT_GT(Rms(a, 31, 32.5), 300) << "song 3 after F2";
  EXPECT_GT(Rms(a, 34, 35.5), 300) << "song 4 after F3";
  EXPECT_GT(Rms(a, 37, 38.5), 300) << "song 2 again after F1";
  EXPECT_LT(Rms(a, 42, 44.5), 50) << "silence after F4";
}

// The record of every FM chip write, rendered through the chip model alone,
// gives exactly the samples the run recorded: through the intro song, song
// changes, F4 off and on, and the shut-down.
TEST_F(WholeRun, FmRecordRendersToTheRecordedAudio) {
  const char* script =
      "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 5000\n"
      "key F9\nwait 2000\nkey F2\nwait 2000\nkey Esc\nwait 1000\n"
      "key F4\nwait 1000\nkey F4\nwait 2000\nkey Esc\nwait 3000\n";
  RunResult r = Run(script, "--record-audio '" + Out("run.wav") + "' --record-fm '" + Out("run.fm") + "'");
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  const auto recorded = ReadWav(Out("run.wav"));
  ASSERT_GT(recorded.size(), size_t(49716) * 30);
  EXPECT_GT(Rms(recorded, 24, 26), 300) << "the menu song sounds";
  // The vlm tool renders the FM record into raw 16-bit little-endian samples, exactly as many as
  // the recording holds, so both can be compared sample by sample.
  const std::string vlm = (fs::path(VELMORA_BINARY_DIR) / "vlm").string();
  const std::string cmd = "'" + vlm + "' chip render '" + Out("run.fm") + "' --samples " +
                          std::to_string(recorded.size()) + " -o '" + Out("run.raw") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream raw(Out("run.raw"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), recorded.size() * 2);
  size_t differing = 0;
  for (size_t i = 0; i < recorded.size(); ++i)
    differing += int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8) != recorded[i];
  EXPECT_EQ(differing, 0u) << "of " << recorded.size() << " samples";

  // A record that cannot be made stops the run before anything happens.
  r = Run("wait 1000\nscreenshot @/shot.png\n", "--record-fm '" + Out("no/such/dir/run.fm") + "'");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.stderr_text.find("no/such/dir/run.fm"), std::string::npos) << r.stderr_text;
  EXPECT_FALSE(fs::exists(Out("shot.png")));
}

TEST_F(WholeRun, EachArticleScrollsAndReturnsToTheMenu) {
  // Each of the six root entries in turn: open it, push the scrolling down
  // past row 100 where the article is that long, come back with Home, leave.
  std::string script = "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 4000\ntextshot @/menu.txt\n";
  // After each article the script presses Down, so the next pass opens the next of the six root
  // entries.
  for (int entry = 0; entry < 6; ++entry) {
    std::string n = std::to_string(entry);
    script += "key Enter\nwait 1500\ntextshot @/top" + n + ".txt\n";
    // Six PgDn presses of about 30 rows each carry the view past row 100 where the article is that
    // long.
    for (int k = 0; k < 6; ++k) script += "key PgDn\nwait 1500\n";  // about 30 rows each
    script += "textshot @/down" + n + ".txt\n";
    script += "key Home\nwait 300\ntextshot @/home" + n + ".txt\nkey Esc\nwait 1500\n";
    script += "textshot @/menu" + n + ".txt\nkey Down\nwait 200\n";
  }
  script += "key Esc\nwait 3000\n";
  RunResult r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  auto menu = Lines("menu.txt");
  ASSERT_EQ(menu.size(), 25u);
  for (int entry = 0; entry < 6; ++entry) {
    SCOPED_TRACE("entry " + std::to_string(entry + 1));
    std::string n = std::to_string(entry);
    auto top = Lines("top" + n + ".txt");
    auto down = Lines("down" + n + ".txt");
    auto home = Lines("home" + n + ".txt");
    ASSERT_EQ(top.size(), 25u);
    ASSERT_EQ(down.size(), 25u);
    EXPECT_NE(top[24].find("PgUp"), std::string::npos) << "status line on the bottom row";
    EXPECT_EQ(down[24], top[24]);
    EXPECT_NE(down[0], top[0]) << "the article has moved";
    // Home must bring back exactly the first screen of the article, including its status line.
    EXPECT_EQ(home, top) << "Home brings back the first screen";
    EXPECT_EQ(Lines("menu" + n + ".txt"), menu) << "the menu is back as it was";
  }
}
