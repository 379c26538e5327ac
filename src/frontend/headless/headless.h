// The headless front end: a virtual clock and a script of keys, waits and
// screenshots. It is what tests run the magazine on, and `--display headless`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace frontend {

struct ScriptCommand {
  enum Kind { kWait, kKey, kType, kScreenshot, kTextshot } kind = kWait;
  int line = 0;
  int64_t wait_ms = 0;
  std::vector<uint16_t> keys;  // BIOS words, for kKey and kType
  std::string path;            // for kScreenshot and kTextshot
};

// Parses a script; on error returns nullopt and sets `error` to
// "script line N: ...".
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error);

class HeadlessHost : public platform::Host {
 public:
  explicit HeadlessHost(std::vector<ScriptCommand> script = {});
  // Program time (in nanoseconds) that may pass after the script is used up while
  // the program only polls for keys, before the run ends with exit code 3.
  void SetIdleLimitAfterScript(platform::TimeNs ns) { idle_limit_ns_ = ns; }
  // Called on every displayed frame (tests can look at the machine there).
  void SetFrameHook(std::function<void()> hook) { frame_hook_ = std::move(hook); }

  platform::TimeNs WaitUntil(platform::TimeNs now_ns, platform::TimeNs deadline_ns, bool wake_on_key) override;
  void OnFrame() override;
  void OnIdlePoll() override;
  void OnBlockingKeyWait() override;
  // Runs what is left of the script (FinishScript).
  void OnProgramEnd() override;

  // After the program ended: runs the remaining screenshot/textshot lines on
  // the last screen (keys and waits are ignored).
  void FinishScript();
  bool ScriptUsedUp() const { return next_ >= script_.size(); }
  int64_t frames() const { return frames_; }

 private:
  void RunCapture(const ScriptCommand& cmd, platform::TimeNs when);
  std::vector<ScriptCommand> script_;
  size_t next_ = 0;
  platform::TimeNs next_time_ns_ = 0;  // when the next command runs
  std::vector<uint16_t> pending_keys_;  // typed but not yet in the BIOS queue
  platform::TimeNs used_up_at_ns_ = -1;
  platform::TimeNs idle_limit_ns_ = 30 * platform::kNsPerSecond;
  std::function<void()> frame_hook_;
  int64_t frames_ = 0;
};

// Screen captures shared by the front ends and scripts.
// PNG of exactly what the monitor shows now, at the mode's own resolution.
bool WriteScreenshotPng(const std::string& path, platform::TimeNs when, std::string* error = nullptr);
// The 25 visible rows as UTF-8, one line per row.
std::string TextshotNow();
bool WriteTextshot(const std::string& path, std::string* error = nullptr);

}  // namespace frontend
