// vlm's commands; each file adds its own to the vlm command line, with their
// options, help texts and what they run.
#pragma once

#include <CLI/CLI.hpp>

void AddPackCommands(CLI::App& vlm);
void AddSongCommands(CLI::App& vlm);
void AddPictureCommands(CLI::App& vlm);
void AddChipCommands(CLI::App& vlm);
void AddAnsiCommands(CLI::App& vlm);
