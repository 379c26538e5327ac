// velmora's command line and its search for the content pack, run as a user
// runs it: from other folders, copied elsewhere, with options that do not parse.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = VELMORA_BINARY_DIR;

struct Result {
  int exit_code = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmora-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "elsewhere");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `binary args` in `cwd` with no display and no terminal.
  Result Run(const fs::path& binary, const std::string& args, const fs::path& cwd) {
    const std::string cmd = "cd '" + cwd.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + binary.string() +
                            "' " + args + " </dev/null >'" + (dir_ / "out").string() + "' 2>'" +
                            (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "out"), Slurp(dir_ / "err")};
  }
  // A script that opens the first article and takes its text: only a pack
  // that was really read fills it.
  std::string ArticleScript(const std::string& shot) {
    const fs::path script = dir_ / "article.script";
    std::ofstream(script) << "wait 1000\nkey Space\nwait 20000\nkey Space\nwait 4000\nkey Enter\nwait 1500\n"
                             "textshot " << (dir_ / shot).string() << "\n";
    return "--display headless --script '" + script.string() + "'";
  }

  fs::path dir_;
};

TEST_F(CommandLine, OptionsThatDoNotParseAreOneLineErrors) {
  const struct {
    const char* args;
    const char* reason;
  } cases[] = {
      {"--scale 2x", "--scale: 2x is not a whole number"},
      {"--scale 0", "--scale: 0 is not a whole number"},
      {"--scale", "--scale"},
      {"--display", "--display"},
      {"--display vga", "vga"},
      {"--colors 8", "--colors"},
      {"--record-audio", "--record-audio"},
      {"--frobnicate", "--frobnicate"},
      {"--display terminal --script x", "--script goes with --display headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(kBuild / "velmora", c.args, kBuild);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST_F(CommandLine, HelpListsOptionsAndTheKeysOfEveryScreen) {
  const Result r = Run(kBuild / "velmora", "--help", kBuild);
  EXPECT_EQ(r.exit_code, 0);
  for (const char* word : {"--pack", "--colors", "--record-audio", "Menu", "Article", "Music options", "Intros",
                           "F11", "F12", "Alt+Enter", "wheel"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(CommandLine, PackIsFoundWhereverTheProgramRuns) {
  // Reference: run in the build folder, where the pack is.
  ASSERT_EQ(Run(kBuild / "velmora", ArticleScript("ref.txt"), kBuild).exit_code, 3);
  const std::string reference = Slurp(dir_ / "ref.txt");
  ASSERT_NE(reference.find_first_not_of(" \n"), std::string::npos);

  // Named on the command line, from another folder.
  Result r = Run(kBuild / "velmora", ArticleScript("named.txt") + " --pack '" + (kBuild / "velmora.vlm").string() + "'",
                 dir_ / "elsewhere");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(Slurp(dir_ / "named.txt"), reference);

  // A copy of the program with the pack beside it, started from elsewhere.
  fs::create_directories(dir_ / "copy");
  fs::copy_file(kBuild / "velmora", dir_ / "copy" / "velmora");
  fs::copy_file(kBuild / "velmora.vlm", dir_ / "copy" / "velmora.vlm");
  r = Run(dir_ / "copy" / "velmora", ArticleScript("beside.txt"), dir_ / "elsewhere");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(Slurp(dir_ / "beside.txt"), reference);

  // The current folder comes first: an empty pack there gives an empty article.
  std::ofstream(dir_ / "elsewhere" / "velmora.vlm") << "";
  r = Run(dir_ / "copy" / "velmora", ArticleScript("current.txt"), dir_ / "elsewhere");
  EXPECT_NE(Slurp(dir_ / "current.txt"), reference) << "the pack beside the program was used";
}

TEST_F(CommandLine, NoPackIsAnErrorNamingThePlacesLookedIn) {
  fs::create_directories(dir_ / "copy");
  fs::copy_file(kBuild / "velmora", dir_ / "copy" / "velmora");
  Result r = Run(dir_ / "copy" / "velmora", "--display headless", dir_ / "elsewhere");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("velmora.vlm"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((dir_ / "copy").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("share/velmora"), std::string::npos) << r.err;

  r = Run(kBuild / "velmora", "--display headless --pack '" + (dir_ / "missing.vlm").string() + "'", kBuild);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("missing.vlm"), std::string::npos) << r.err;
}

TEST_F(CommandLine, RecordingThatCannotBeCreatedStopsBeforeTheRun) {
  const Result r = Run(kBuild / "velmora", "--display headless --record-audio '" +
                                               (dir_ / "no" / "such" / "folder.wav").string() + "'",
                       kBuild);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("folder.wav"), std::string::npos) << r.err;
}

}  // namespace
