// The real-time front ends, as main picks them: an SDL2 window and the
// terminal. Each host's destructor hands back what it took (SDL shut down,
// terminal modes restored, cursor shown).
#pragma once

#include <memory>
#include <string>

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

std::unique_ptr<platform::Host> CreateSdlHost(const Options&, std::string& error);       // in vm_sdl
std::unique_ptr<platform::Host> CreateTerminalHost(const Options&, std::string& error);  // in vm_terminal
bool SdlDisplayAvailable();                                                              // in vm_sdl

}  // namespace frontend
