// Turns the bytes a terminal sends for key presses (xterm, VT220, rxvt and
// Linux console escape sequences, UTF-8 text) into BIOS key codes. Used by
// the terminal front end; kept apart so it can be tested without a terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace frontend {

class TerminalKeyDecoder {
 public:
  // Adds bytes; returns the keys completed by them, in order.
  std::vector<platform::KeyCode> Feed(std::string_view bytes);
  // True while the bytes so far are the start of a sequence (a lone ESC is
  // the Esc key only when nothing follows it soon).
  bool Pending() const { return !buffer_.empty(); }
  // Gives up waiting: a pending ESC becomes the Esc key, the rest is taken as
  // typed.
  std::vector<platform::KeyCode> Flush();

 private:
  // Decodes keys from the front of buffer_; stops at an incomplete sequence.
  void Decode(std::vector<platform::KeyCode>& out);
  std::string buffer_;
  bool cr_before_ = false;  // the last byte taken was a CR (an LF right after it adds nothing)
  bool skipping_ = false;   // inside a dropped sequence, waiting for its final byte
};

}  // namespace frontend
