// Entry of the vlm authoring command: one command line with a command for
// each kind of content.
#include "tools/command_line.h"
#include "tools/vlm.h"

int main(int argc, char** argv) {
  CLI::App vlm("", "vlm");
  vlm::DescribeVlm(vlm);
  AddPackCommands(vlm);
  AddSongCommands(vlm);
  AddPictureCommands(vlm);
  AddChipCommands(vlm);
  AddAnsiCommands(vlm);
  return vlm::RunVlm(vlm, argc, argv);
}
