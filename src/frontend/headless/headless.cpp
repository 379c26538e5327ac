// The headless front end: runs the machine on a virtual clock and feeds it a
// script of keys, waits and screen captures, so the same script gives the
// same frames and samples every time.
#include "frontend/headless/headless.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "frontend/common/end_signal.h"
#include "frontend/common/front_ends.h"
#include "frontend/common/png.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace frontend {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF scripts parse; an all-blank
// line becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  // Counts every line, blank and comment lines included, so errors name the line as it stands in
  // the file.
  int line_no = 0;
  auto fail = [&](const std::string& what) {
    error = "script line " + std::to_string(line_no) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, raw)) {
    ++line_no;
    if (!platform::IsValidUtf8(raw)) return fail("not valid UTF-8");
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find_first_of(" \t");
    std::string verb = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    ScriptCommand cmd;
    cmd.line = line_no;
    if (verb == "wait") {
      // Digits only and at most 12 of them, so stoll cannot throw or overflow, and negative waits
      // are refused.
      if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos || rest.size() > 12)
        return fail("wait needs a number of milliseconds");
      cmd.kind = ScriptCommand::kWait;
      cmd.wait_ms = std::stoll(rest);
    } else if (verb == "key") {
      cmd.kind = ScriptCommand::kKey;
      std::istringstream names(rest);
      std::string name;
      // Names are split on blanks: "key Up Enter" gives two BIOS words, in that order.
      while (names >> name) {
        auto key = platform::KeyFromName(name);
        if (!key) return fail("unknown key '" + name + "'");
        cmd.keys.push_back(key->Word());
      }
      if (cmd.keys.empty()) return fail("key needs at least one key name");
    } else if (verb == "type") {
      cmd.kind = ScriptCommand::kType;
      // Everything after the first blank, blanks included, as typed.
      std::string typed = sp == std::string::npos ? "" : line.substr(sp + 1);
      std::string bytes = platform::Utf8ToCp437(typed);
      if (bytes.empty()) return fail("type needs text");
      for (char c : bytes) {
        uint8_t ch = uint8_t(c);
        // Checked after conversion to CP437, so control bytes and DEL are refused whatever the
        // UTF-8 spelled.
        if (ch < 0x20 || ch == 0x7F) return fail("type takes printable characters only");
        cmd.keys.push_back(platform::KeyFromChar(ch).Word());
      }
    } else if (verb == "screenshot" || verb == "textshot") {
      if (rest.empty()) return fail(verb + " needs a file name");
      cmd.kind = verb == "screenshot" ? ScriptCommand::kScreenshot : ScriptCommand::kTextshot;
      cmd.path = rest;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    out.push_back(std::move(cmd));
  }
  return out;
}

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script) : script_(std::move(script)) {}

// Screenshot and textshot lines; other commands are not captures and pass.
void HeadlessHost::RunCapture(const ScriptCommand& cmd, platform::TimeNs when) {
  std::string error;
  bool ok = true;
  if (cmd.kind == ScriptCommand::kScreenshot) ok = WriteScreenshotPng(cmd.path, when, &error);
  if (cmd.kind == ScriptCommand::kTextshot) ok = WriteTextshot(cmd.path, &error);
  // A failed capture ends the run with exit code 2, naming the script line it came from.
  if (!ok) throw platform::ProgramExit{2, "script line " + std::to_string(cmd.line) + ": " + error};
}

// Runs the script on virtual time. Each pass moves pending keys into the BIOS queue, then runs the
// next command due by deadline_ns, advancing t to its time. A wait sets the next time relative to
// t. After "wait 500" at t = 0, a call with a 100 ms deadline returns that deadline, and the next
// command runs in a later call at 500 ms.
platform::TimeNs HeadlessHost::WaitUntil(platform::TimeNs now_ns, platform::TimeNs deadline_ns,
                                         bool wake_on_key) {
  ThrowIfEndRequested();
  platform::TimeNs t = now_ns;
  for (;;) {
    // Keys go in order and stop at a full queue; the rest wait for a later pass.
    while (!pending_keys_.empty() && !platform::KeyboardFull()) {
      uint16_t w = pending_keys_.front();
      pending_keys_.erase(pending_keys_.begin());
      platform::KeyboardPush({uint8_t(w >> 8), uint8_t(w)});
    }
    // Wakes at the time the key's command ran, not at the deadline.
    if (wake_on_key && platform::KeyboardHasKey()) return t;
    if (next_ >= script_.size()) {
      if (used_up_at_ns_ < 0) used_up_at_ns_ = t;
      return deadline_ns;
    }
    if (next_time_ns_ > deadline_ns) return deadline_ns;
    // Virtual time never runs backwards, and commands after a key or capture run at the same t.
    t = std::max(t, next_time_ns_);
    const ScriptCommand& cmd = script_[next_++];
    switch (cmd.kind) {
      case ScriptCommand::kWait:
        next_time_ns_ = t + cmd.wait_ms * platform::kNsPerMs;
        break;
      case ScriptCommand::kKey:
      case ScriptCommand::kType:
        pending_keys_.insert(pending_keys_.end(), cmd.keys.begin(), cmd.keys.end());
        break;
      case ScriptCommand::kScreenshot:
      case ScriptCommand::kTextshot:
        RunCapture(cmd, t);
        break;
    }
  }
}

void HeadlessHost::OnFrame() {
  ++frames_;
  if (frame_hook_) frame_hook_();
}

void HeadlessHost::OnIdlePoll() {
  // Only counts once the script and the pending keys are exhausted and used_up_at_ns_ is set. Past
  // the idle limit (30 s unless changed) the run ends with code 3.
  if (next_ < script_.size() || !pending_keys_.empty() || used_up_at_ns_ < 0) return;
  if (platform::Now() - used_up_at_ns_ > idle_limit_ns_)
    throw platform::ProgramExit{3, "script used up while the program waits for a key"};
}

void HeadlessHost::OnBlockingKeyWait() {
  // Let the script run up to now first: a pending `wait` may still lead to keys.
  if (next_ < script_.size() || !pending_keys_.empty()) return;
  // Unlike OnIdlePoll there is no grace time: a blocking wait with nothing left to type would
  // never end.
  throw platform::ProgramExit{3, "script used up while the program waits for a key"};
}

void HeadlessHost::FinishScript() {
  // RunCapture passes over waits and keys, so only captures run, all at the current time. next_
  // ends at the script's size, so a second call does nothing.
  for (; next_ < script_.size(); ++next_) RunCapture(script_[next_], platform::Now());
}

void HeadlessHost::OnProgramEnd() { FinishScript(); }

std::unique_ptr<platform::Host> CreateHeadlessHost(const Options& opt, std::string& error) {
  std::string text;
  // Without a script path the text stays empty and the host runs with no commands.
  if (!opt.script.empty()) {
    std::ifstream in(opt.script, std::ios::binary);
    if (!in) {
      error = "cannot read script " + opt.script;
      return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  auto script = ParseScript(text, error);
  if (!script) {
    error = opt.script + ": " + error;
    return nullptr;
  }
  return std::make_unique<HeadlessHost>(std::move(*script));
}

bool WriteScreenshotPng(const std::string& path, platform::TimeNs when, std::string* error) {
  platform::Frame frame;
  platform::VgaRender(frame, when);
  // Each palette index becomes three bytes, red taken from bits 16 to 23 of the palette entry.
  std::vector<uint8_t> rgb(size_t(frame.width) * size_t(frame.height) * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    uint32_t c = frame.palette[frame.pixels[i]];
    rgb[i * 3] = uint8_t(c >> 16);
    rgb[i * 3 + 1] = uint8_t(c >> 8);
    rgb[i * 3 + 2] = uint8_t(c);
  }
  return WritePngRgb(path, frame.width, frame.height, rgb, error);
}

std::string TextshotNow() {
  platform::TextView view;
  platform::VgaTextView(view);
  std::string out;
  for (int r = 0; r < view.rows; ++r) {
    for (int c = 0; c < view.columns; ++c)
      platform::AppendCp437AsUtf8(out, view.cells[size_t(r * view.columns + c)].ch);
    out += '\n';
  }
  return out;
}

bool WriteTextshot(const std::string& path, std::string* error) {
  std::ofstream out(path, std::ios::binary);
  std::string text = TextshotNow();
  // If the file could not be opened the stream is already failed, so the write does nothing and
  // the check below reports it, without an errno reason.
  out.write(text.data(), std::streamsize(text.size()));
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace frontend
