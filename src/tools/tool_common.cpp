// Shared pieces of the vlm subcommands.
#include "tools/tool_common.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vlm {

bool IsHelp(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int RunCommand(const char* tool, const char* usage, int argc, char** argv, std::initializer_list<Command> commands) {
  if (argc < 2) {
    std::fputs(usage, stderr);
    return kExitUsage;
  }
  if (IsHelp(argv[1])) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  for (const Command& c : commands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "%s: unknown command '%s'\n%s", tool, argv[1], usage);
  return kExitUsage;
}

}  // namespace vlm
