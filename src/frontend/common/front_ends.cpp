#include "frontend/common/front_ends.h"

#include <array>

namespace frontend {
namespace {

// A window shows the whole issue with its sound; the terminal shows the text
// screens and block-drawn pictures in silence; headless runs a script.
constexpr std::array<FrontEnd, 3> kFrontEnds = {{
    {"sdl", SdlDisplayAvailable, CreateSdlHost, 2, true},
    {"terminal", TerminalAvailable, CreateTerminalHost, 1, false},
    {"headless", nullptr, CreateHeadlessHost, 2, false},
}};

}  // namespace

std::span<const FrontEnd> FrontEnds() { return kFrontEnds; }

const FrontEnd* FindFrontEnd(std::string_view name) {
  for (const FrontEnd& f : kFrontEnds)
    if (name == f.name) return &f;
  return nullptr;
}

const FrontEnd* DefaultFrontEnd() {
  for (const FrontEnd& f : kFrontEnds)
    if (f.available && f.available()) return &f;
  return nullptr;
}

}  // namespace frontend
