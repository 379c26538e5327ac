// Entry of the vlm authoring command: dispatches to the subcommands.
#include <cstdio>
#include <cstring>

#include "tools/vlm.h"

namespace {

void Usage(FILE* out) {
  std::fputs(
      "usage: vlm COMMAND ...\n"
      "  pack     build, list, extract and verify content packs\n"
      "  song     compile, decompile and render songs\n"
      "  picture  import and export the full-screen picture\n"
      "  chip     render a log of FM chip writes\n"
      "  ansi     tell how the magazine shows an article, draw it to a PNG\n"
      "Each command takes --help.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const char* cmd = argv[1];
  if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h")) {
    Usage(stdout);
    return 0;
  }
  if (!std::strcmp(cmd, "pack")) return VlmPackMain(argc - 1, argv + 1);
  if (!std::strcmp(cmd, "song")) return VlmSongMain(argc - 1, argv + 1);
  if (!std::strcmp(cmd, "picture")) return VlmPictureMain(argc - 1, argv + 1);
  if (!std::strcmp(cmd, "chip")) return VlmChipMain(argc - 1, argv + 1);
  if (!std::strcmp(cmd, "ansi")) return VlmAnsiMain(argc - 1, argv + 1);
  std::fprintf(stderr, "vlm: unknown command '%s'\n", cmd);
  Usage(stderr);
  return 2;
}
