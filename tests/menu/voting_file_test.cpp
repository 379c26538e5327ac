// The poll screen's layout, the vote file's name rules and its all-or-nothing
// writing, checked on the host files of a scratch directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "assets/voting_screen.h"
#include "menu/fields_harness.h"
#include "menu/voting.h"
#include "menu/voting_harness.h"

namespace {

namespace fs = std::filesystem;

// --- the screen ---------------------------------------------------------------

std::string ScreenText(int row, int column, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(char(VotingScreen()[size_t(row * 160 + (column + int(i)) * 2)]));
  return out;
}
uint8_t ScreenAttr(int row, int column) { return VotingScreen()[size_t(row * 160 + column * 2 + 1)]; }

TEST(VotingScreen, BarsAndHelpLine) {
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(ScreenText(0, c, 1), " ") << c;
    EXPECT_EQ(ScreenAttr(0, c), 0x9B) << c;
  }
  EXPECT_EQ(ScreenText(24, 1, 26), "[ESC] then [ENTER] to save");
  EXPECT_EQ(ScreenText(24, 60, 19), "[ESC] twice to exit");
}

TEST(VotingScreen, QuestionsAndAnswerSlots) {
  const struct {
    int row;
    const char* text;
  } questions[] = {{2, "Which GAMES RELEASE groups is #1"},
                   {6, "Which  UTIL RELEASE groups is #1"},
                   {10, "Which  INET COURIER groups is #1"},
                   {14, "Which   BBS COURIER groups is #1"}};
  for (const auto& q : questions) {
    EXPECT_EQ(ScreenText(q.row, 3, 32), q.text);
    EXPECT_EQ(ScreenText(q.row + 1, 34, 1), "2");
    EXPECT_EQ(ScreenText(q.row + 2, 34, 1), "3");
  }
  for (uint8_t row : kVotingSlotRows) {
    EXPECT_EQ(ScreenText(row, 36, 1), "[") << int(row);
    EXPECT_EQ(ScreenText(row, 37, 26), std::string(26, '\0')) << int(row);
    for (int c = 37; c <= 62; ++c) EXPECT_EQ(ScreenAttr(row, c), 0x08) << int(row) << "," << c;
    EXPECT_EQ(ScreenText(row, 63, 1), "]") << int(row);
  }
}

TEST(VotingScreen, OpinionQuestionAndBoxes) {
  EXPECT_EQ(ScreenText(18, 3, 33), "What do you think about Velmora ?");
  const char* answers[] = {"Any better and i think you guys should charge $2.95 a copy!",
                           "Needs some improvement, but hey it's pretty kewl.", "No Sir, I don't like it!"};
  for (int i = 0; i < 3; ++i) {
    const int row = kVotingBoxRows[size_t(i)];
    EXPECT_EQ(ScreenText(row, 3, 3), std::string("[\0]", 3)) << row;
    EXPECT_EQ(ScreenText(row, 7, std::string(answers[i]).size()), answers[i]);
  }
}

TEST(VotingScreen, FrameRowsHoldOnlyGraphicsAndNoPlainText) {
  // Rows 1, 5, 9, 13, 17, 19 and 23 are frame and separators: line-drawing
  // characters of code page 437 (B0h-DFh) at both ends.
  for (int row : {1, 5, 9, 13, 17, 19, 23}) {
    const uint8_t left = uint8_t(ScreenText(row, 0, 1)[0]);
    const uint8_t right = uint8_t(ScreenText(row, 79, 1)[0]);
    EXPECT_GE(left, 0xB0) << row;
    EXPECT_LE(left, 0xDF) << row;
    EXPECT_GE(right, 0xB0) << row;
    EXPECT_LE(right, 0xDF) << row;
  }
}

// --- names ------------------------------------------------------------------

TEST(VoteFileName, AsDosWouldNameIt) {
  const struct {
    const char* typed;
    std::optional<std::string> name;
  } cases[] = {
      {"VELMORA1", "VELMORA1.VOT"},
      {"poll", "POLL.VOT"},
      {"a", "A.VOT"},
      {"Vote-#1!", "VOTE-#1!.VOT"},
      {"{x}_~@", "{X}_~@.VOT"},
      {"ABCDEFGHIJ", "ABCDEFGH.VOT"},  // DOS keeps eight
      {"", std::nullopt},
      {"..\\X", std::nullopt},
      {"../X", std::nullopt},
      {"..", std::nullopt},
      {"A/B", std::nullopt},
      {"A\\B", std::nullopt},
      {"C:X", std::nullopt},
      {"A.B", std::nullopt},
      {"A B", std::nullopt},
      {" ", std::nullopt},
      {"A*", std::nullopt},
      {"A?", std::nullopt},
      {"A\"B", std::nullopt},
      {"A<B>", std::nullopt},
      {"A|B", std::nullopt},
      {"A+B", std::nullopt},
      {"A,B", std::nullopt},
      {"A;B=", std::nullopt},
      {"[A]", std::nullopt},
      {"A\x01", std::nullopt},
      // Letters of the code page, as DOS takes them: upper case where the
      // code page has the upper-case letter.
      {"\x81X", "\x9AX.VOT"},
      {"caf\x82", "CAF\x90.VOT"},
      {"Se\xA4or", "SE\xA5OR.VOT"},
      {"\xE1\x8E\xA0", "\xE1\x8E\xA0.VOT"},
      {"CON", std::nullopt},
      {"nul", std::nullopt},
      {"Lpt1", std::nullopt},
      {"COM3", std::nullopt},
      {"CONX", "CONX.VOT"},
  };
  for (const auto& c : cases) EXPECT_EQ(VoteFileName(c.typed), c.name) << "typed '" << c.typed << "'";
}

// --- writing ------------------------------------------------------------------

VoteLines SampleLines() {
  VoteLines lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string row(80, '\0');
    row[0] = char(0xBA);
    row[5] = char('A' + i);
    row[79] = char(0xFB);
    lines[i] = platform::CountedString<80>(row);
  }
  return lines;
}

std::string ExpectedFile(const VoteLines& lines) {
  std::string out;
  for (const auto& l : lines) out += l.str() + "\r\n";
  out += "\r\n";
  out += " Email this file to " + std::string(kVotingEmail) + "\r\n";
  return out;
}

class VoteFileWrite : public ScratchDirectory {};

TEST_F(VoteFileWrite, WritesLinesEmptyLineAndEmailLine) {
  ScriptedMachine machine;
  const VoteLines lines = SampleLines();
  ASSERT_TRUE(WriteVoteFile("poll", lines));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"POLL.VOT"}));
  const std::string file = ReadHostFile(work() / "POLL.VOT");
  EXPECT_EQ(file, ExpectedFile(lines));
  EXPECT_EQ(file.size(), 23u * 82 + 2 + 20 + kVotingEmail.size() + 2);
}

TEST_F(VoteFileWrite, ReplacesAnOlderFile) {
  ScriptedMachine machine;
  WriteHostFile(work() / "POLL.VOT", std::string(5000, 'x'));
  ASSERT_TRUE(WriteVoteFile("POLL", SampleLines()));
  EXPECT_EQ(ReadHostFile(work() / "POLL.VOT"), ExpectedFile(SampleLines()));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"POLL.VOT"}));
}

TEST_F(VoteFileWrite, RefusedNamesWriteNothingAnywhere) {
  ScriptedMachine machine;
  // A directory that a path-following name would happily write into.
  fs::create_directory(work() / "A");
  for (const char* typed : {"..\\X", "../X", "A/B", "A\\B", "C:X", "", "A.B", "CON"}) {
    EXPECT_FALSE(WriteVoteFile(typed, SampleLines())) << typed;
  }
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(fs::is_empty(work() / "A"));
  EXPECT_EQ(RootEntries(), (std::vector<std::string>{"work"}));
}

TEST_F(VoteFileWrite, NameInTheWayLeavesNoTemporaryFile) {
  ScriptedMachine machine;
  // A directory named like the vote file: the rename cannot replace it.
  fs::create_directory(work() / "POLL.VOT");
  EXPECT_FALSE(WriteVoteFile("poll", SampleLines()));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"POLL.VOT"}));
  EXPECT_TRUE(fs::is_directory(work() / "POLL.VOT"));
}

TEST_F(VoteFileWrite, FullDiskKeepsTheOldFileAndLeavesNoPart) {
  ScriptedMachine machine;
  WriteHostFile(work() / "POLL.VOT", "old vote\r\n");
  // The host refuses to grow any file past 1000 bytes, as a disk with 1000
  // bytes free would; the vote file needs about 1950.
  struct sigaction ignore {};
  struct sigaction old_action {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = WriteVoteFile("poll", SampleLines());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"POLL.VOT"}));
  EXPECT_EQ(ReadHostFile(work() / "POLL.VOT"), "old vote\r\n");
}

TEST_F(VoteFileWrite, NeverTouchesAFileItDidNotCreate) {
  // The reader's own files, one of them under the name a temporary file of
  // the form might take, survive a save and a save that fails.
  struct Case {
    const char* name;
    bool rename_fails;
  } cases[] = {{"saved", false}, {"the rename fails", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMachine machine;
    for (const auto& e : fs::directory_iterator(work())) fs::remove_all(e.path());
    WriteHostFile(work() / "POLL.$$$", "the reader's own\r\n");
    WriteHostFile(work() / "NOTES.TXT", "notes\r\n");
    if (c.rename_fails) fs::create_directory(work() / "POLL.VOT");
    EXPECT_EQ(WriteVoteFile("poll", SampleLines()), !c.rename_fails);
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"NOTES.TXT", "POLL.$$$", "POLL.VOT"}));
    EXPECT_EQ(ReadHostFile(work() / "POLL.$$$"), "the reader's own\r\n");
    EXPECT_EQ(ReadHostFile(work() / "NOTES.TXT"), "notes\r\n");
  }
}

TEST_F(VoteFileWrite, CodePageLettersGiveAUtf8HostName) {
  ScriptedMachine machine;
  ASSERT_TRUE(WriteVoteFile("caf\x82", SampleLines()));  // café
  ASSERT_TRUE(WriteVoteFile("se\xA4or", SampleLines()));  // señor
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"CAF\xC3\x89.VOT", "SE\xC3\x91OR.VOT"}));
  EXPECT_EQ(ReadHostFile(work() / "CAF\xC3\x89.VOT"), ExpectedFile(SampleLines()));
}

TEST_F(VoteFileWrite, ReplacesAFileWhoseNameDiffersOnlyInCase) {
  const struct {
    const char* existing;
    const char* typed;
  } cases[] = {{"velmora1.vot", "VELMORA1"}, {"Poll.Vot", "poll"}, {"caf\xC3\xA9.vot", "CAF\x90"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    ScriptedMachine machine;
    for (const auto& e : fs::directory_iterator(work())) fs::remove_all(e.path());
    WriteHostFile(work() / c.existing, "old vote\r\n");
    ASSERT_TRUE(WriteVoteFile(c.typed, SampleLines()));
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{c.existing})) << "one file, not a second beside it";
    EXPECT_EQ(ReadHostFile(work() / c.existing), ExpectedFile(SampleLines()));
  }
}

TEST(CaptureScreenRows, RowsOneToTwentyThreeAsTheyStand) {
  ScriptedMachine machine;
  auto text = platform::TextMemory();
  for (size_t row = 0; row < 25; ++row) {
    for (size_t c = 0; c < 80; ++c) {
      text[row * 160 + c * 2] = uint8_t((row * 7 + c) & 0xFF);  // NULs included
      text[row * 160 + c * 2 + 1] = 0x4F;
    }
  }
  const VoteLines lines = CaptureScreenRows();
  for (size_t i = 0; i < 23; ++i) {
    ASSERT_EQ(lines[i].size(), 80u);
    for (size_t c = 0; c < 80; ++c) EXPECT_EQ(uint8_t(lines[i][c]), uint8_t(((i + 1) * 7 + c) & 0xFF));
  }
}

}  // namespace
