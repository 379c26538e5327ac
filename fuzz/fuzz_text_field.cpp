// Any bytes as a reader's typing: a text field of a width and starting text
// taken from the input is edited with the rest of the input as keys (a 0
// byte followed by a scan code is a key without a character), again and
// again until the keys run out. The field's bounds must hold after every key
// sequence, and whatever name the typing gives must stay a plain DOS name in
// the current directory.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontend/headless/headless.h"
#include "menu/fields.h"
#include "menu/voting.h"
#include "platform/machine.h"

using platform::String255;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckBounds(const TextField& field) {
  Check(field.text.size() <= field.width);
  Check(field.cursor <= field.text.size());
}

void CheckName(std::string_view typed) {
  const auto name = VoteFileName(typed);
  if (!name) return;
  Check(name->size() >= 5 && name->size() <= 12);
  Check(name->ends_with(".VOT"));
  Check(name->find('.') == name->size() - 4);
  // Printable ASCII, or the code page's own characters (80h and up).
  for (char c : *name) Check(c != '/' && c != '\\' && c != ':' && c != ' ' && uint8_t(c) >= 0x21 && uint8_t(c) != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t width = uint8_t(data[0] % 80 + 1);
  const size_t start_length = std::min<size_t>(data[1], size - 2);
  String255 target(std::string_view(reinterpret_cast<const char*>(data + 2), start_length));

  frontend::ScriptCommand keys;
  keys.kind = frontend::ScriptCommand::kKey;
  for (size_t i = 2 + start_length; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.keys.push_back(uint16_t(data[++i] << 8));
    } else {
      keys.keys.push_back(data[i]);
    }
  }
  if (keys.keys.empty()) return 0;

  platform::MachineReset();
  frontend::HeadlessHost host({keys});
  platform::MachineSetHost(&host);
  TextField field(uint8_t(data[0] / 80 % 20), uint8_t(data[0] % 25), width, 0x07, 0x07, '_', &target);
  try {
    for (;;) {
      field.Edit();
      CheckBounds(field);
      Check(target == field.text.view() && field.saved == field.text.view());
      CheckName(target.view());
    }
  } catch (const platform::ProgramExit&) {
    // The keys ran out in the middle of an edit.
    CheckBounds(field);
  }
  platform::MachineSetHost(nullptr);
  return 0;
}
