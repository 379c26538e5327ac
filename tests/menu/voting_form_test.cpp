// The voting form run end to end on the headless machine: opened from a menu
// entry "*VOTING*", driven by a key script, checked through the vote file it
// leaves in the current directory and the textshots of the screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/voting_screen.h"
#include "frontend/headless/headless.h"
#include "menu/fields_harness.h"
#include "menu/menu.h"
#include "menu/voting.h"
#include "menu/voting_harness.h"
#include "vga/palette.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kCheckMark = 0xFB;

// The file the form must write for a given set of marks: the poll's rows 1
// to 23 with every mark cell drawn (blank or check mark), then the two
// closing lines.
std::string ExpectedVoteFile(const std::vector<std::pair<int, int>>& marked) {
  std::vector<std::string> rows(25);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) rows[size_t(r)].push_back(char(VotingScreen()[size_t(r * 160 + c * 2)]));
  for (uint8_t r : kVotingSlotRows) rows[r][kVotingSlotColumn] = ' ';
  for (uint8_t r : kVotingBoxRows) rows[r][kVotingBoxColumn] = ' ';
  for (auto [column, row] : marked) rows[size_t(row)][size_t(column)] = char(kCheckMark);
  std::string out;
  for (int r = 1; r <= 23; ++r) out += rows[size_t(r)] + "\r\n";
  out += "\r\n";
  out += " Email this file to " + std::string(kVotingEmail) + "\r\n";
  return out;
}

class VotingFormRun : public ScratchDirectory {
 protected:
  // Runs a two-entry menu whose first entry is "*VOTING*": the script opens
  // it with Enter, plays `form_keys` in the form, and leaves the menu with
  // Esc. Textshots of the menu before and after go outside the work folder.
  void RunThroughMenu(const std::string& form_keys) {
    fs::create_directory(root() / "shots");
    const std::string shots = (root() / "shots").string();
    const std::string script = "wait 100\n"
                               "textshot " + shots + "/before.txt\n"
                               "key Enter\n"
                               "wait 1500\n"
                               "textshot " + shots + "/form.txt\n" +
                               form_keys +
                               "\nwait 1500\n"
                               "textshot " + shots + "/after.txt\n"
                               "key Esc\n";
    ScriptedMachine machine(script);
    CapturePalette();
    MenuList* menu = CreateMenu();
    AddMenuEntry(menu, "Reader poll", "*VOTING*", 14, nullptr);
    AddMenuEntry(menu, "An article", "ARTICLE.ANS", 12, nullptr);
    // A page with every character and attribute, under the menu's rows, to
    // see that the whole page comes back and not only what the menu redraws.
    auto text = platform::TextMemory();
    for (size_t i = 0; i < 4000; ++i) text[i] = uint8_t(i * 37 + i / 160);
    DrawMenuRows(menu, 0, 1);
    page_before_.assign(text.begin(), text.begin() + 4000);
    RunMenu(menu);
    page_after_.assign(text.begin(), text.begin() + 4000);
    EXPECT_TRUE(machine.host->ScriptUsedUp());
    cursor_after_ = ReadCursor();
    for (int i = 0; i < 128; ++i) {
      uint8_t r = 0, g = 0, b = 0;
      ReadDacEntry(uint8_t(i), r, g, b);
      dac_after_ok_ = dac_after_ok_ && r == SavedPalette[size_t(i * 3)] && g == SavedPalette[size_t(i * 3 + 1)] &&
                      b == SavedPalette[size_t(i * 3 + 2)];
    }
  }
  std::string Shot(const char* name) const { return ReadHostFile(root() / "shots" / name); }

  void ExpectMenuBack() {
    const std::string before = Shot("before.txt");
    EXPECT_NE(before.find("Reader poll"), std::string::npos);
    EXPECT_EQ(Shot("after.txt"), before);
    EXPECT_EQ(page_after_, page_before_);
    EXPECT_NE(Shot("form.txt").find("Which GAMES RELEASE groups is #1"), std::string::npos);
    EXPECT_TRUE(cursor_after_.start_line & 0x20) << "cursor left visible";
    EXPECT_TRUE(dac_after_ok_) << "palette not back";
  }

  CursorState cursor_after_;
  std::vector<uint8_t> page_before_, page_after_;
  bool dac_after_ok_ = true;
};

TEST_F(VotingFormRun, MarksAndTypedNameGiveTheVoteFile) {
  // An older vote of the same name is replaced.
  WriteHostFile(work() / "POLL.VOT", "old");
  // Mark the first slot, go down to field 14 (second opinion box), mark it,
  // leave the marks; at the prompt clear the name, type a new one, Enter.
  RunThroughMenu(
      "type x\n"
      "key Down Down Down Down Down Down Down Down Down Down Down Down Down\n"
      "type +\n"
      "key Esc\n"
      "wait 200\n"
      "textshot " + (root() / "shots" / "prompt.txt").string() + "\n"
      "key Ctrl+Backspace\n"
      "type poll\n"
      "key Enter");
  ExpectMenuBack();
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"POLL.VOT"}));
  const std::string file = ReadHostFile(work() / "POLL.VOT");
  EXPECT_EQ(file, ExpectedVoteFile({{37, 2}, {4, 21}}));
  // The file's line n is screen row n.
  ASSERT_GE(file.size(), 23u * 82);
  for (int line = 1; line <= 23; ++line) {
    const size_t start = size_t(line - 1) * 82;
    EXPECT_EQ(file.substr(start + 80, 2), "\r\n") << "line " << line;
  }
  EXPECT_EQ(uint8_t(file[1 * 82 + 37]), kCheckMark);
  EXPECT_EQ(uint8_t(file[20 * 82 + 4]), kCheckMark);
  EXPECT_EQ(file[20 * 82 + 3], '[');
  // The prompt stood over rows 12 to 15 while the name was asked for.
  const std::string prompt = Shot("prompt.txt");
  EXPECT_NE(prompt.find("Enter file name [VELMORA1.VOT]"), std::string::npos);
  EXPECT_NE(prompt.find("EMAIL this file to: " + std::string(kVotingEmail)), std::string::npos);
}

TEST_F(VotingFormRun, EscThenEnterSavesTheEmptyPollUnderTheStartingName) {
  RunThroughMenu("key Esc Enter");
  ExpectMenuBack();
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"VELMORA1.VOT"}));
  EXPECT_EQ(ReadHostFile(work() / "VELMORA1.VOT"), ExpectedVoteFile({}));
}

TEST_F(VotingFormRun, EscTwiceWritesNothing) {
  RunThroughMenu("type x\nkey Esc Esc");
  ExpectMenuBack();
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(VotingFormRun, UpInTheNameFieldWritesNothing) {
  RunThroughMenu("type x\nkey Esc Up");
  ExpectMenuBack();
  EXPECT_TRUE(WorkFiles().empty());
}

struct RefusedName {
  const char* name;
  const char* typed;
};

void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.typed; }

class VotingFormRefusedName : public VotingFormRun, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(VotingFormRefusedName, WritesNothingAnywhereAndClosesQuietly) {
  fs::create_directory(work() / "A");
  RunThroughMenu(std::string("type x\nkey Esc Ctrl+Backspace\ntype ") + GetParam().typed + "\nkey Enter");
  ExpectMenuBack();
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(fs::is_empty(work() / "A"));
  EXPECT_EQ(RootEntries(), (std::vector<std::string>{"shots", "work"}));
}

INSTANTIATE_TEST_SUITE_P(Names, VotingFormRefusedName,
                         ::testing::Values(RefusedName{"dotdot_backslash", "..\\X"},
                                           RefusedName{"dotdot_slash", "../X"}, RefusedName{"slash", "A/B"},
                                           RefusedName{"drive", "C:X"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VotingFormRun, EmptyNameWritesNothing) {
  RunThroughMenu("key Esc Ctrl+Backspace Enter");
  ExpectMenuBack();
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(VotingFormRun, EveryOpeningStartsAfresh) {
  // First opening: mark and save; second opening: save at once. The second
  // file has no marks and the starting name again.
  fs::create_directory(root() / "shots");
  const std::string script =
      "wait 100\nkey Enter\nwait 1500\ntype x\nkey Esc Ctrl+Backspace\ntype first\nkey Enter\nwait 1500\n"
      "key Enter\nwait 1500\nkey Esc Enter\nwait 1500\nkey Esc\n";
  ScriptedMachine machine(script);
  CapturePalette();
  MenuList* menu = CreateMenu();
  AddMenuEntry(menu, "Reader poll", "*VOTING*", 14, nullptr);
  RunMenu(menu);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"FIRST.VOT", "VELMORA1.VOT"}));
  EXPECT_EQ(ReadHostFile(work() / "FIRST.VOT"), ExpectedVoteFile({{37, 2}}));
  EXPECT_EQ(ReadHostFile(work() / "VELMORA1.VOT"), ExpectedVoteFile({}));
}

}  // namespace
