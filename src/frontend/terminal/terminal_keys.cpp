// Key decoding for the terminal front end. Backspace arrives as DEL (7Fh) on
// nearly every terminal; ^H (08h) is what xterm-like terminals and tmux send
// for Ctrl+Backspace, so that is what it means here (Alt+Backspace too).
#include "frontend/terminal/terminal_keys.h"

#include <algorithm>
#include <cstdlib>

#include "frontend/common/host_keys.h"
#include "platform/cp437.h"

namespace frontend {
namespace {

using platform::KeyCode;

void Named(std::vector<KeyCode>& out, const char* name) {
  if (auto k = platform::KeyFromName(name)) out.push_back(*k);
}

// The control bytes that are a key on their own: Tab, the Backspace key
// (DEL in every terminal since the VT220) and Ctrl+Backspace (BS).
const char* SingleByteKey(uint8_t c) {
  switch (c) {
    case 0x09: return "Tab";
    case 0x7F: return "Backspace";
    case 0x08: return "Ctrl+Backspace";
    default: return nullptr;
  }
}

// Splits "1;5" into numbers; empty fields are 0. A number stops growing past
// six digits: no key has one that large.
std::vector<int> Params(std::string_view s) {
  std::vector<int> p;
  int v = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (v < 100000) v = v * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      p.push_back(v);
      v = 0;
      any = false;
    }
  }
  if (any || !p.empty()) p.push_back(v);
  return p;
}

// Cursor and editing keys by their final letter or number, with Ctrl.
void CursorKey(std::vector<KeyCode>& out, char final_char, bool ctrl) {
  switch (final_char) {
    case 'A': Named(out, "Up"); break;
    case 'B': Named(out, "Down"); break;
    case 'C': Named(out, ctrl ? "Ctrl+Right" : "Right"); break;
    case 'D': Named(out, ctrl ? "Ctrl+Left" : "Left"); break;
    case 'H': Named(out, "Home"); break;
    case 'F': Named(out, ctrl ? "Ctrl+End" : "End"); break;
    case 'P': Named(out, "F1"); break;
    case 'Q': Named(out, "F2"); break;
    case 'R': Named(out, "F3"); break;
    case 'S': Named(out, "F4"); break;
    default: break;
  }
}

void TildeKey(std::vector<KeyCode>& out, int code, bool ctrl) {
  switch (code) {
    case 1: case 7: Named(out, "Home"); break;
    case 3: Named(out, "Del"); break;
    case 4: case 8: Named(out, ctrl ? "Ctrl+End" : "End"); break;
    case 5: Named(out, "PgUp"); break;
    case 6: Named(out, "PgDn"); break;
    case 11: Named(out, "F1"); break;
    case 12: Named(out, "F2"); break;
    case 13: Named(out, "F3"); break;
    case 14: Named(out, "F4"); break;
    case 15: Named(out, "F5"); break;
    case 17: Named(out, "F6"); break;
    case 18: Named(out, "F7"); break;
    case 19: Named(out, "F8"); break;
    case 20: Named(out, "F9"); break;
    case 21: Named(out, "F10"); break;
    // F11 and F12 are the front end's own keys; the host takes them out.
    case 23: out.push_back(frontend::kKeyF11); break;
    case 24: out.push_back(frontend::kKeyF12); break;
    default: break;  // Insert: no key of the table
  }
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
bool CtrlIn(const std::vector<int>& p) { return p.size() >= 2 && p[1] >= 1 && ((p[1] - 1) & 4); }

}  // namespace

std::vector<KeyCode> TerminalKeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<KeyCode> out;
  Decode(out);
  return out;
}

std::vector<KeyCode> TerminalKeyDecoder::Flush() {
  std::vector<KeyCode> out;
  while (!buffer_.empty()) {
    if (buffer_[0] == '\x1b') Named(out, "Esc");
    buffer_.erase(0, 1);  // an ESC, or the lead byte of a cut-off UTF-8 character
    Decode(out);
  }
  return out;
}

void TerminalKeyDecoder::Decode(std::vector<KeyCode>& out) {
  size_t i = 0;
  const std::string& b = buffer_;
  while (i < b.size()) {
    const auto c = static_cast<unsigned char>(b[i]);
    const bool after_cr = cr_before_;
    cr_before_ = false;
    if (skipping_) {
      // The rest of a sequence too long to be a key, up to its final byte.
      skipping_ = c >= 0x20 && c <= 0x3F;
      ++i;
      continue;
    }
    if (c == 0x1B) {
      if (i + 1 >= b.size()) break;  // wait: Esc, or the start of a sequence
      const char k = b[i + 1];
      if (k == '[') {
        // Linux console F1-F5: ESC [ [ A..E.
        if (i + 2 < b.size() && b[i + 2] == '[') {
          if (i + 3 >= b.size()) break;
          const char f = b[i + 3];
          if (f >= 'A' && f <= 'E') {
            const char name[3] = {'F', char('1' + (f - 'A')), 0};
            Named(out, name);
          }
          i += 4;
          continue;
        }
        // CSI: parameters 30-3F, intermediates 20-2F, one final byte 40-7E.
        size_t j = i + 2;
        while (j < b.size() && static_cast<unsigned char>(b[j]) >= 0x20 && static_cast<unsigned char>(b[j]) <= 0x3F)
          ++j;
        if (j - i > 32) {  // not a key sequence after all: drop it, final byte and all
          skipping_ = j >= b.size();
          i = std::min(j + 1, b.size());
          continue;
        }
        if (j >= b.size()) break;
        const char final_char = b[j];
        const std::vector<int> p = Params(std::string_view(b).substr(i + 2, j - i - 2));
        if (final_char == '~' || final_char == '^' || final_char == '$') {
          // rxvt marks Ctrl with ^ (and Shift with $).
          if (!p.empty()) TildeKey(out, p[0], final_char == '^' || CtrlIn(p));
        } else {
          CursorKey(out, final_char, CtrlIn(p));
        }
        i = j + 1;
        continue;
      }
      if (k == 'O') {
        // SS3: application cursor keys, F1-F4, rxvt's Ctrl+arrows (a-d).
        if (i + 2 >= b.size()) break;
        const char f = b[i + 2];
        if (f == 'c') Named(out, "Ctrl+Right");
        else if (f == 'd') Named(out, "Ctrl+Left");
        else if (f == 'M') Named(out, "Enter");
        else CursorKey(out, f, false);
        i += 3;
        continue;
      }
      if (k == 0x7F || k == 0x08) {
        Named(out, "Ctrl+Backspace");  // Alt+Backspace: the word-erase key of terminals
        i += 2;
        continue;
      }
      // ESC then something else: the Esc key, then that key on its own.
      Named(out, "Esc");
      i += 1;
      continue;
    }
    if (c == 0x0D || c == 0x0A) {
      // A CR LF pair is one Enter, also when the LF comes in the next read.
      if (c == 0x0A && after_cr) {
        ++i;
        continue;
      }
      Named(out, "Enter");
      if (c == 0x0D && i + 1 < b.size() && b[i + 1] == 0x0A) {
        i += 2;
      } else {
        cr_before_ = c == 0x0D;
        ++i;
      }
      continue;
    }
    if (const char* name = SingleByteKey(c)) {
      Named(out, name);
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(platform::KeyFromChar(c));
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const platform::Utf8Step step = platform::DecodeUtf8(b, i);
      if (step.status == platform::Utf8Step::kIncomplete) break;  // the rest of the character is still coming
      i += step.length;  // one byte when it is no character
      if (step.status != platform::Utf8Step::kChar) continue;
      if (auto ch = platform::UnicodeToCp437(step.cp); ch && *ch >= 0x20 && *ch != 0x7F)
        out.push_back(platform::KeyFromChar(*ch));
      continue;
    }
    ++i;  // other control bytes: no key
  }
  buffer_.erase(0, i);
}

}  // namespace frontend
