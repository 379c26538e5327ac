// ShowArticle end to end on the headless machine: a pack built here, a
// script of keys, and what the monitor shows (through the CRTC registers)
// frame by frame: the status line on the bottom row, the scroll past row 100
// and back, the short and the missing article, the keys discarded on entry
// and exit, and the menu page, palette and CRTC as they were afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frontend/headless/headless.h"
#include "pack/pack.h"
#include "pack/pack_writer.h"
#include "platform/crt.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "vga/palette.h"
#include "viewer/ansi.h"
#include "viewer/viewer.h"
#include "assets/content_pack.h"

namespace {

namespace fs = std::filesystem;

std::string NumberedArticle(int rows) {
  std::string text = "\x1b[1;33;44mTITLE ROW\x1b[0m";
  for (int i = 2; i <= rows; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "\r\n\x1b[%dmR%03d", 31 + i % 7, i);
    text += line;
  }
  return text;
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("velmora_viewer_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    platform::MachineReset();
    platform::CrtReset();
    AnsiInit();
    PackInit();
    CapturePalette();
    // A recognisable "menu" page to come back to.
    auto text = platform::TextMemory();
    for (int i = 0; i < 2000; ++i) {
      text[size_t(i * 2)] = uint8_t('A' + i % 26);
      text[size_t(i * 2 + 1)] = uint8_t(0x10 + i % 7);
    }
  }
  void TearDown() override {
    platform::MachineSetHost(nullptr);
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  static void WritePack(const std::vector<PackMemberSource>& members) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(PackBuildImage(members, false, image, error)) << error;
    std::ofstream(kContentPackName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  static PackMemberSource Member(std::string name, const std::string& text) {
    return {std::move(name), std::vector<uint8_t>(text.begin(), text.end())};
  }

  // Runs ShowArticle under a script; the hook sees every displayed frame.
  // Returns the exit code of a run the script could not finish, or -1.
  int Run(std::string_view member, const std::string& script, std::function<void()> hook = {}) {
    std::string error;
    auto commands = frontend::ParseScript(script, error);
    EXPECT_TRUE(commands) << error;
    frontend::HeadlessHost host(*commands);
    host.SetIdleLimitAfterScript(5'000 * platform::kNsPerMs);
    if (hook) host.SetFrameHook(hook);
    platform::MachineSetHost(&host);
    int code = -1;
    try {
      ShowArticle(member);
    } catch (const platform::ProgramExit& exit) {
      code = exit.code;
    }
    platform::MachineSetHost(nullptr);
    return code;
  }

  // The rows the monitor shows now, as text (CP437 bytes).
  static std::vector<std::string> ScreenRows() {
    platform::TextView view;
    platform::VgaTextView(view);
    std::vector<std::string> rows;
    for (int r = 0; r < view.rows; ++r) {
      std::string row;
      for (int c = 0; c < view.columns; ++c) row += char(view.cells[size_t(r * view.columns + c)].ch);
      rows.push_back(row);
    }
    return rows;
  }
  static uint16_t StartAddress() {
    return uint16_t(platform::Vga().crtc[0x0C] << 8 | platform::Vga().crtc[0x0D]);
  }
  // Scan lines from the top of text memory, as the viewer counts them.
  static int ScanPosition() { return StartAddress() / 80 * 16 + (platform::Vga().crtc[0x08] & 0x1F); }

  fs::path old_dir_, dir_;
};

const std::string kStatusText =
    " \x18,\x19, PgUp, PgDown                                                   [ESC] exit ";

TEST_F(ViewerTest, ScrollsPastRow100AndBackAndRestoresTheMenu) {
  WritePack({Member("LONG.ANS", NumberedArticle(300)), Member("OTHER.ANS", "other")});
  std::vector<uint8_t> menu_page(platform::TextMemory().begin(), platform::TextMemory().begin() + 4000);
  platform::Frame before;
  platform::VgaRender(before, platform::Now());
  const auto crtc_before = platform::Vga().crtc;

  int deepest_row = 0;      // largest article row seen in the top line
  int status_misses = 0;    // frames after the fade-in without the status line
  int largest_step = 0;     // largest move between frames within a page
  int previous = -1;
  int frames_in_view = 0;
  std::string first_screen_top;
  auto hook = [&] {
    if (platform::Vga().crtc[0x18] != 0x80) return;  // not in the viewer's display
    ++frames_in_view;
    std::vector<std::string> rows = ScreenRows();
    if (rows[24] != kStatusText) ++status_misses;
    if (first_screen_top.empty()) first_screen_top = rows[0];
    // The window's first row holds the page's first article row.
    auto text = platform::TextMemory();
    int page_first = 0;
    if (text[320] == 'R')
      page_first = (text[322] - '0') * 100 + (text[324] - '0') * 10 + (text[326] - '0') - 1;
    int position = ScanPosition();
    int top_row = position / 16 - 2 + page_first;
    deepest_row = std::max(deepest_row, top_row);
    if (previous >= 0 && std::abs(position - previous) < 1000)
      largest_step = std::max(largest_step, std::abs(position - previous));
    previous = position;
  };
  std::string script = "wait 1000\n";
  for (int i = 0; i < 6; ++i) script += "key PgDn\nwait 150\n";
  script += "wait 3000\n";
  for (int i = 0; i < 8; ++i) script += "key PgUp\nwait 150\n";
  script += "wait 4000\nkey Esc\nwait 1000\n";
  EXPECT_EQ(Run("LONG.ANS", script, hook), -1);

  EXPECT_GT(deepest_row, 101);
  EXPECT_LE(deepest_row, 300 - 25 + 2);  // the bottom bounce, one move late at most
  EXPECT_GT(frames_in_view, 100);
  EXPECT_EQ(status_misses, 0);
  // At most 32 a frame, or 48 in a bounce (back 32, then on at -16).
  EXPECT_LE(largest_step, 48);
  EXPECT_EQ(first_screen_top.substr(0, 9), "TITLE ROW");

  // The menu page, palette and CRTC are as they were.
  EXPECT_TRUE(std::equal(menu_page.begin(), menu_page.end(), platform::TextMemory().begin()));
  EXPECT_EQ(WorkPalette, SavedPalette);
  EXPECT_EQ(StartAddress(), 0);
  EXPECT_EQ(platform::Vga().crtc, crtc_before);
  platform::Frame after;
  platform::VgaRender(after, platform::Now());
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_EQ(after.palette, before.palette);
}

TEST_F(ViewerTest, HomeGoesBackToTheFirstRow) {
  WritePack({Member("LONG.ANS", NumberedArticle(300))});
  std::vector<std::string> at_end;
  int frames = 0;
  auto hook = [&] {
    if (platform::Now() > 7'500 * platform::kNsPerMs && at_end.empty()) at_end = ScreenRows();
    ++frames;
  };
  std::string script = "wait 1000\n";
  for (int i = 0; i < 8; ++i) script += "key PgDn\nwait 200\n";
  script += "wait 2000\nkey Home\nwait 3000\nkey Esc\n";
  EXPECT_EQ(Run("LONG.ANS", script, hook), -1);
  ASSERT_FALSE(at_end.empty());
  EXPECT_EQ(at_end[0].substr(0, 9), "TITLE ROW");
  EXPECT_EQ(at_end[1].substr(0, 4), "R002");
  EXPECT_EQ(at_end[24], kStatusText);
}

TEST_F(ViewerTest, ShortArticleDoesNotScrollAndOnlyEscLeaves) {
  WritePack({Member("SHORT.ANS", NumberedArticle(25))});
  std::set<int> positions;
  platform::TimeNs esc_at = 3'000 * platform::kNsPerMs;
  auto hook = [&] {
    if (platform::Vga().crtc[0x18] == 0x80) positions.insert(ScanPosition());
  };
  EXPECT_EQ(Run("SHORT.ANS", "wait 1000\nkey Down\nkey PgDn\nkey Enter\nkey Space\nwait 2000\nkey Esc\n", hook),
            -1);
  EXPECT_GE(platform::Now(), esc_at);
  EXPECT_EQ(positions, std::set<int>{32});
}

TEST_F(ViewerTest, MissingMemberShowsABlackPageWithTheStatusLine) {
  WritePack({Member("THERE.ANS", NumberedArticle(40))});
  std::vector<std::string> shown;
  auto hook = [&] {
    if (platform::Now() > 1'500 * platform::kNsPerMs && shown.empty()) shown = ScreenRows();
  };
  EXPECT_EQ(Run("NOTTHERE.ANS", "wait 1000\nkey Enter\nkey PgDn\nwait 1000\nkey Esc\n", hook), -1);
  EXPECT_GE(platform::Now(), 2'000 * platform::kNsPerMs);
  ASSERT_EQ(shown.size(), 25u);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(shown[size_t(r)], std::string(80, '\0')) << r;
  EXPECT_EQ(shown[24], kStatusText);
}

TEST_F(ViewerTest, MissingPackBehavesLikeAMissingMember) {
  EXPECT_EQ(Run("ANY.ANS", "wait 1000\nkey Esc\n"), -1);
  EXPECT_EQ(RowCount, 0);
  EXPECT_EQ(WorkPalette, SavedPalette);
}

TEST_F(ViewerTest, StatusLineAttributes) {
  WritePack({Member("A.ANS", NumberedArticle(60))});
  std::vector<uint8_t> attributes;
  auto hook = [&] {
    if (attributes.empty() && platform::Now() > 1'500 * platform::kNsPerMs) {
      platform::TextView view;
      platform::VgaTextView(view);
      for (int c = 0; c < 80; ++c) attributes.push_back(view.cells[size_t(24 * 80 + c)].attr);
    }
  };
  EXPECT_EQ(Run("A.ANS", "wait 2000\nkey Esc\n", hook), -1);
  ASSERT_EQ(attributes.size(), 80u);
  for (int c = 0; c < 80; ++c) EXPECT_EQ(attributes[size_t(c)], (c >= 70 && c <= 72) ? 0x4E : 0x4F) << c;
}

TEST_F(ViewerTest, OneKeyIsDiscardedOnEntryAndOneOnExit) {
  WritePack({Member("A.ANS", NumberedArticle(60))});
  // Typed ahead: "x" is thrown away on entry, Esc ends the loop, "a" is
  // thrown away on exit and "b" is left for the menu.
  for (uint8_t ch : {uint8_t('x'), uint8_t(0x1B), uint8_t('a'), uint8_t('b')})
    platform::KeyboardPush({0x10, ch});
  EXPECT_EQ(Run("A.ANS", ""), -1);
  ASSERT_TRUE(platform::KeyboardHasKey());
  EXPECT_EQ(platform::KeyboardPop().ch, 'b');
  EXPECT_FALSE(platform::KeyboardHasKey());
}

TEST_F(ViewerTest, EarlyExtendedKeyIsReadAsItsSecondCharacter) {
  WritePack({Member("A.ANS", NumberedArticle(60))});
  // Only the 0 of an early Down is discarded; its scan code 50h ("P") is
  // then an ordinary character and moves nothing.
  platform::KeyboardPush({0x50, 0});
  std::set<int> positions;
  auto hook = [&] {
    if (platform::Vga().crtc[0x18] == 0x80) positions.insert(ScanPosition());
  };
  EXPECT_EQ(Run("A.ANS", "wait 1500\nkey Esc\n", hook), -1);
  EXPECT_EQ(positions, std::set<int>{32});
}

// An article whose last piece runs far past row 400: the view reaches rows
// the buffer does not have, and they show black instead of whatever lies
// behind the buffer.
TEST_F(ViewerTest, RowsPastTheBufferShowBlack) {
  std::string text = NumberedArticle(394) + "\r\n" + std::string(200, '\n') + "@";
  WritePack({Member("DEEP.ANS", text)});
  bool saw_beyond = false;
  bool non_black_beyond = false;
  auto hook = [&] {
    if (platform::Vga().crtc[0x18] != 0x80) return;
    auto mem = platform::TextMemory();
    // Page 4 starts at article row 401: its whole window lies past the buffer.
    if (mem[320] == 0 && ScanPosition() > 32 + 16) {
      saw_beyond = true;
      for (int i = 320; i < 320 + 125 * 160; ++i)
        if (mem[size_t(i)] != 0) non_black_beyond = true;
    }
  };
  std::string script = "wait 1000\n";
  for (int i = 0; i < 40; ++i) script += "key PgDn\nwait 300\n";
  script += "key Esc\n";
  EXPECT_EQ(Run("DEEP.ANS", script, hook), -1);
  EXPECT_TRUE(saw_beyond);
  EXPECT_FALSE(non_black_beyond);
}

}  // namespace
