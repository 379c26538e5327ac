// The front ends the program can show the magazine on, in the order it
// prefers them: a window, the terminal, and headless (only when asked for).
// Each host's destructor hands back what it took (SDL shut down, terminal
// modes restored, cursor shown).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace frontend {

struct Options {
  std::string display;
  int scale = 0;
  bool fullscreen = false;
  bool integer_scale = false;
  bool mute = false;
  std::string record_audio;
  std::string record_fm;
  std::string script;
  std::string pack;
  std::string colors;  // terminal: 16, 256 or 24bit; empty: from the environment
};

struct FrontEnd {
  const char* name;  // the --display value
  // Whether it can show the magazine here, for choosing one when --display
  // is not given; null: only when asked for by name.
  bool (*available)();
  // Null with `error` set when it cannot open.
  std::unique_ptr<platform::Host> (*create)(const Options&, std::string& error);
  int failed_exit_code;  // when create fails
  bool plays_sound;      // the chip runs for it even without a recording
};

std::span<const FrontEnd> FrontEnds();
const FrontEnd* FindFrontEnd(std::string_view name);
// The first available one, or null.
const FrontEnd* DefaultFrontEnd();

// The back ends' creators, each in its own library (a build without SDL2
// links a window that never opens).
std::unique_ptr<platform::Host> CreateSdlHost(const Options&, std::string& error);
bool SdlDisplayAvailable();
std::unique_ptr<platform::Host> CreateTerminalHost(const Options&, std::string& error);
bool TerminalAvailable();
std::unique_ptr<platform::Host> CreateHeadlessHost(const Options&, std::string& error);

}  // namespace frontend
