// Running a host tool (vlm, a script) as a shell runs it, in a folder, with
// its standard output and error captured.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct ToolResult {
  int code = -1;
  std::string out, err;
};

// Runs the shell command line `command` in `dir`.
inline ToolResult RunToolIn(const std::filesystem::path& dir, const std::string& command) {
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  auto slurp = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp("out.txt"), slurp("err.txt")};
}
