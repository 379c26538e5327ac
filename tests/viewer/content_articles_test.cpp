// The issue's own articles (as the build makes them) through the sink and the
// viewer: each fits the 395-row buffer whole, uses the page change where it
// is long enough, and shows with the status line below it. Screenshots of
// the first screen and of a screen past row 100 are left in the build
// folder (viewer_shots/) for a look by eye.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frontend/headless/headless.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "vga/palette.h"
#include "viewer/ansi.h"
#include "viewer/article_sink.h"
#include "viewer/viewer.h"
#include "assets/content_pack.h"

namespace {

namespace fs = std::filesystem;

const char* const kArticles[] = {"BYEBYE.ANS", "VEKTOR.INT", "MOTH.INT",
                                 "BRUNNER.INT", "ART.1",     "SOFTWARE.ANS"};

std::vector<uint8_t> ReadArticle(const std::string& name) {
  std::ifstream in(fs::path(VELMORA_BINARY_DIR) / "content" / "articles" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint16_t RenderedRows(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> buffer(kArticleBufferBytes, 0);
  AnsiInit();
  AnsiTarget = std::span<uint8_t>(buffer);
  platform::CrtTextColor(7);
  platform::CrtTextBackground(0);
  RowCount = 0;
  AnsiGotoXY(1, 1);
  for (size_t at = 0; at < bytes.size(); at += 4096)
    ArticleSink(bytes.data() + at, uint16_t(std::min<size_t>(4096, bytes.size() - at)));
  ArticleSink(nullptr, 0);
  return RowCount;
}

TEST(ContentArticles, EachFitsTheBufferWhole) {
  platform::MachineReset();
  std::map<std::string, uint16_t> rows;
  for (const char* name : kArticles) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = ReadArticle(name);
    ASSERT_FALSE(bytes.empty());
    rows[name] = RenderedRows(bytes);
    // Below the sink's stop, so nothing of the text is cut off.
    EXPECT_LT(rows[name], kArticleRowLimit);
    EXPECT_GT(rows[name], 25);
    // The bottom hold must not lie within a move below a page boundary,
    // where the view can change page past the end and be caught there.
    int hold_row = rows[name] - 25;
    if (hold_row >= 98) {
      EXPECT_NE(hold_row % 100, 98);
      EXPECT_NE(hold_row % 100, 99);
      EXPECT_NE(hold_row % 100, 0);
    }
  }
  uint16_t longest = 0;
  int past_100 = 0;
  for (const auto& [name, count] : rows) {
    longest = std::max(longest, count);
    past_100 += count > 100;
  }
  EXPECT_GT(longest, 250);
  EXPECT_GE(past_100, 1);
}

// The build makes one member from each source in content/articles-src/, named
// by its @file line; a source the build missed or a stale member would ship
// an article that is not the text the editor wrote.
TEST(ContentArticles, BuiltMembersAreTheirSourcesNow) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const fs::path sources = fs::path(VELMORA_SOURCE_DIR) / "content" / "articles-src";
  const fs::path fresh = fs::temp_directory_path() / ("velmora_article_" + std::to_string(::getpid()));
  int count = 0;
  for (const auto& entry : fs::directory_iterator(sources)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream src(entry.path());
    std::string line, member;
    while (std::getline(src, line) && member.empty())
      if (line.rfind("@file ", 0) == 0) member = line.substr(6);
    ASSERT_FALSE(member.empty());
    std::string command = "python3 " + (sources / "make_articles.py").string() + " " + entry.path().string() +
                          " -o " + fresh.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(fresh, std::ios::binary);
    std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(ReadArticle(member), expected) << member;
    ++count;
  }
  fs::remove(fresh);
  EXPECT_EQ(count, int(std::size(kArticles)));
}

class ContentViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velmora_content_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    shots_ = fs::path(VELMORA_BINARY_DIR) / "viewer_shots";
    fs::create_directories(shots_);
    fs::current_path(dir_);
    std::vector<PackMemberSource> members;
    for (const char* name : kArticles) members.push_back({name, ReadArticle(name)});
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(PackBuildImage(members, false, image, error)) << error;
    std::ofstream(kContentPackName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  void TearDown() override {
    platform::MachineSetHost(nullptr);
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  fs::path old_dir_, dir_, shots_;
};

// Which page of the article the window in text memory holds (-1: none).
int WindowPage(const std::vector<uint8_t>& article) {
  const uint8_t* window = platform::TextMemory().data() + 320;
  for (int page = 0; page < 4; ++page) {
    size_t first = size_t(page) * 16000;
    size_t n = std::min<size_t>(20000, article.size() - first);
    if (std::equal(window, window + n, article.begin() + long(first))) return page;
  }
  return -1;
}

TEST_F(ContentViewerTest, EachArticleScrollsPastRow100AndBack) {
  for (const char* name : kArticles) {
    SCOPED_TRACE(name);
    platform::MachineReset();
    platform::CrtReset();
    // What the article looks like in the buffer, to tell the pages apart.
    std::vector<uint8_t> rendered(kArticleBufferBytes, 0);
    AnsiInit();
    AnsiTarget = std::span<uint8_t>(rendered);
    platform::CrtTextAttr() = 0x07;
    RowCount = 0;
    AnsiGotoXY(1, 1);
    std::vector<uint8_t> bytes = ReadArticle(name);
    ArticleSink(bytes.data(), uint16_t(bytes.size()));
    const uint16_t rows = RowCount;

    platform::MachineReset();
    platform::CrtReset();
    AnsiInit();
    PackInit();
    CapturePalette();
    std::string stem = fs::path(name).stem().string() + "_" + fs::path(name).extension().string().substr(1);
    std::string script = "wait 1000\nscreenshot " + (shots_ / (stem + "_top.png")).string() + "\n";
    for (int i = 0; i < 12; ++i) script += "key PgDn\nwait 300\n";
    script += "key Space\nwait 100\nscreenshot " + (shots_ / (stem + "_down.png")).string() + "\n";
    for (int i = 0; i < 14; ++i) script += "key PgUp\nwait 300\n";
    script += "wait 2000\nkey Esc\nwait 500\n";
    std::string error;
    auto commands = frontend::ParseScript(script, error);
    ASSERT_TRUE(commands) << error;
    frontend::HeadlessHost host(*commands);

    int frames_without_status = 0;
    int frames_unknown_window = 0;
    int deepest_row = 0;
    int last_top_row = -1;
    host.SetFrameHook([&] {
      if (platform::Vga().crtc[0x18] != 0x80) return;
      std::string shot = frontend::TextshotNow();
      std::string bottom = shot.substr(shot.rfind('\n', shot.size() - 2) + 1);
      if (bottom.find("PgUp, PgDown") == std::string::npos) ++frames_without_status;
      int page = WindowPage(rendered);
      if (page < 0) {
        ++frames_unknown_window;
        return;
      }
      int position = (platform::Vga().crtc[0x0C] << 8 | platform::Vga().crtc[0x0D]) / 80 * 16 +
                     (platform::Vga().crtc[0x08] & 0x1F);
      last_top_row = position / 16 - 2 + page * 100;
      deepest_row = std::max(deepest_row, last_top_row);
    });
    platform::MachineSetHost(&host);
    ShowArticle(name);
    platform::MachineSetHost(nullptr);

    EXPECT_EQ(frames_without_status, 0);
    EXPECT_EQ(frames_unknown_window, 0);
    // Back on the first screen (the bounce at the top leaves it a few rows down).
    EXPECT_GE(last_top_row, 0);
    EXPECT_LT(last_top_row, 25);
    EXPECT_LE(deepest_row, rows - 25 + 2);
    if (rows > 130) {
      EXPECT_GE(deepest_row, 100);
    }
  }
}

}  // namespace
