// What the vlm subcommands share: exit codes, --help, reading a whole file and
// handing a command line to one of a subcommand's commands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vlm {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // not found, damaged or refused
constexpr int kExitUsage = 2;

bool IsHelp(const char* arg);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};
// Runs the command argv[1] names; prints `usage` for none, --help or an
// unknown one. `tool` names the subcommand in messages ("vlm ansi").
int RunCommand(const char* tool, const char* usage, int argc, char** argv, std::initializer_list<Command> commands);

}  // namespace vlm
