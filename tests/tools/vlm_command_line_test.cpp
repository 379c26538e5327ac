// vlm's command line across all its commands, as a shell runs it: --help on
// standard output with exit code 0 and every option named, a wrong command
// line answered with one line naming the command and its usage and exit
// code 2, a file that is not there with one line and exit code 1, nothing
// written in either case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kVlm = fs::path(VELMORA_BINARY_DIR) / "vlm";

using Result = ToolResult;

class VlmCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kVlm)) << "vlm is not built";
    std::string templ = (fs::temp_directory_path() / "velmora-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::ofstream(dir_ / "A.TXT") << "a";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs "vlm ARGS" (split at blanks) in the temporary directory.
  Result Vlm(const std::string& args) { return RunToolIn(dir_, "'" + kVlm.string() + "' " + args); }
  // What the commands left in the directory besides the input and the captures.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "A.TXT" && name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    return names;
  }
  fs::path dir_;
};

size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Each command's usage line is what --help prints first and what the README
// and the man page show.
const char* const kUsageLines[] = {
    "vlm pack build -o OUT.vlm [--store] [--strict] FILE...",
    "vlm pack check PACK",
    "vlm pack list PACK",
    "vlm pack extract PACK PATTERN [-o FILE]",
    "vlm pack verify PACK",
    "vlm song compile SRC.song -o OUT.SAT",
    "vlm song decompile SONG.SAT [-o OUT.song]",
    "vlm song render SONG.SAT --seconds N -o OUT.wav [--regs LOG]",
    "vlm picture import IMAGE.png -o OUT.SCR [--dither]",
    "vlm picture export PICTURE.SCR -o IMAGE.png",
    "vlm chip render LOG -o OUT.wav|OUT.raw [--samples N]",
    "vlm ansi info ARTICLE",
    "vlm ansi render ARTICLE -o OUT.png [--rows A-B]",
};

TEST_F(VlmCommandLineTest, HelpListsEveryCommandAndOption) {
  // The whole program's help (the man page's text) holds every usage line.
  const Result all = Vlm("--help");
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.err, "");
  for (const std::string line : kUsageLines) EXPECT_NE(all.out.find(line + "\n"), std::string::npos) << line;
  EXPECT_EQ(all.out.rfind("usage: vlm pack build", 0), 0u) << all.out;
  // The README's table of commands spells them as the help does.
  std::ifstream readme_file(fs::path(VELMORA_SOURCE_DIR) / "README.md");
  const std::string readme(std::istreambuf_iterator<char>(readme_file), {});
  const std::regex command_in_readme("`(vlm [a-z]+ [a-z]+ [^`]+)`");  // a command with its arguments
  int in_readme = 0;
  for (std::sregex_iterator m(readme.begin(), readme.end(), command_in_readme), end; m != end; ++m, ++in_readme) {
    const std::string line = std::regex_replace((*m)[1].str(), std::regex(R"(\\\|)"), "|");
    EXPECT_NE(all.out.find(line + "\n"), std::string::npos) << "README: " << line;
  }
  EXPECT_EQ(in_readme, int(std::size(kUsageLines)));

  // Each command's own help starts with its usage line; -h is the same.
  for (const std::string line : kUsageLines) {
    const std::string command = line.substr(4, line.find(' ', line.find(' ', 4) + 1) - 4);
    SCOPED_TRACE(command);
    const Result help = Vlm(command + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: " + line + "\n", 0), 0u) << help.out;
    EXPECT_EQ(Vlm(command + " -h").out, help.out);
    for (const char* option : {"-o ", "--store", "--strict", "--dither", "--seconds", "--regs", "--samples", "--rows"}) {
      if (line.find(option) == std::string::npos) continue;
      EXPECT_NE(help.out.find("\n  " + std::string(option)), std::string::npos) << option << "\n" << help.out;
    }
  }
  // A command with commands below it lists them and their usage lines.
  const Result pack = Vlm("pack --help");
  EXPECT_EQ(pack.code, 0);
  for (const char* sub : {"build", "check", "list", "extract", "verify"})
    EXPECT_NE(pack.out.find(std::string("\n  ") + sub + " "), std::string::npos) << sub;
  // --help answers a command line that is wrong as well.
  EXPECT_EQ(Vlm("ansi render A.TXT --rows 0-5 --help").code, 0);
}

TEST_F(VlmCommandLineTest, UsageErrorsAreOneLineAndExitCode2) {
  struct Case {
    const char* args;
    const char* command;  // the command the line names
    const char* said;
  } cases[] = {
      {"", "vlm", "no command given"},
      {"frobnicate", "vlm", "unknown command 'frobnicate'"},
      {"pack", "vlm pack", "no command given"},
      {"song frobnicate", "vlm song", "unknown command 'frobnicate'"},
      {"pack build A.TXT", "vlm pack build", "-o is required"},
      {"pack build -o x.vlm", "vlm pack build", "FILE is required"},
      {"pack build -o x.vlm --fast A.TXT", "vlm pack build", "--fast"},
      {"pack build -o x.vlm -o y.vlm A.TXT", "vlm pack build", "-o"},
      {"pack build -o x.vlm A.TXT ./A.TXT", "vlm pack build", "given twice"},
      {"pack list", "vlm pack list", "PACK is required"},
      {"pack verify A.TXT extra", "vlm pack verify", "extra"},
      {"pack extract A.TXT", "vlm pack extract", "PATTERN is required"},
      {"song compile A.TXT", "vlm song compile", "-o is required"},
      {"song decompile A.TXT B.TXT", "vlm song decompile", "B.TXT"},
      {"song render A.TXT -o x.wav", "vlm song render", "--seconds is required"},
      {"song render A.TXT --seconds 3601 -o x.wav", "vlm song render", "from 0 to 3600, not '3601'"},
      {"song render A.TXT --seconds nan -o x.wav", "vlm song render", "not 'nan'"},
      {"song render A.TXT --seconds -1 -o x.wav", "vlm song render", "--seconds"},
      {"picture import A.TXT", "vlm picture import", "-o is required"},
      {"picture export A.TXT -o x.png --dither", "vlm picture export", "--dither"},
      {"chip render A.TXT -o x.mp3", "vlm chip render", "must end in .wav or .raw"},
      {"chip render A.TXT -o x.raw --samples -5", "vlm chip render", "--samples"},
      {"chip render A.TXT -o x.raw --samples 2147483649", "vlm chip render", "--samples"},
      {"chip render A.TXT -o x.raw --samples ten", "vlm chip render", "--samples"},
      {"ansi info", "vlm ansi info", "ARTICLE is required"},
      {"ansi render A.TXT -o x.png --rows 5-4", "vlm ansi render", "not '5-4'"},
      {"ansi render A.TXT -o x.png --rows 1-401", "vlm ansi render", "--rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Vlm(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(std::string(c.command) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(usage: " + std::string(c.command) + " "), std::string::npos) << r.err;
    EXPECT_EQ(Written(), std::vector<std::string>{});
  }
}

TEST_F(VlmCommandLineTest, AMissingInputIsOneLineAndExitCode1) {
  fs::create_directory(dir_ / "folder");
  for (const char* args : {"pack build -o x.vlm A.TXT missing", "pack check missing", "pack list missing",
                           "pack extract missing A.TXT", "pack verify missing", "song compile missing -o x.SAT",
                           "song decompile missing", "song render missing --seconds 1 -o x.wav",
                           "picture import missing -o x.SCR", "picture export missing -o x.png",
                           "chip render missing -o x.wav", "ansi info missing", "ansi render missing -o x.png"}) {
    SCOPED_TRACE(args);
    const Result r = Vlm(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(": missing: no such file"), std::string::npos) << r.err;
    // A folder where a file is read is refused the same way.
    std::string with_folder = args;
    with_folder.replace(with_folder.find("missing"), 7, "folder");
    const Result folder = Vlm(with_folder);
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.err.find(": folder: is a directory"), std::string::npos) << folder.err;
    EXPECT_EQ(Written(), std::vector<std::string>{"folder"});
  }
}

}  // namespace
