// The window front end of a build made without SDL2: it is never available,
// and asking for it says why.
#include "frontend/common/front_ends.h"

namespace frontend {

std::unique_ptr<platform::Host> CreateSdlHost(const Options&, std::string& error) {
  error = "this build has no window front end (SDL2 was not found)";
  return nullptr;
}

bool SdlDisplayAvailable() { return false; }

}  // namespace frontend
