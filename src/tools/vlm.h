// vlm subcommands; each lives in its own file and returns the exit code
// (0 success, 1 not found or damaged, 2 usage). argv[0] is the subcommand.
#pragma once

int VlmPackMain(int argc, char** argv);
int VlmSongMain(int argc, char** argv);
int VlmPictureMain(int argc, char** argv);
int VlmChipMain(int argc, char** argv);
int VlmAnsiMain(int argc, char** argv);
