// Keys the front ends keep for themselves and never hand to the magazine:
// F11 fast-forward and F12 screenshot (as the BIOS of an enhanced keyboard
// codes them), with what they do that is the same in every front end.
#pragma once

#include <string>

#include "platform/keyboard.h"

namespace frontend {

inline constexpr platform::KeyCode kKeyF11{0x85, 0};
inline constexpr platform::KeyCode kKeyF12{0x86, 0};
// Program time runs this many times faster than the wall clock while fast-forward is on.
inline constexpr int kFastForwardSpeed = 8;

// The first velmora-NNN.png (001 up) that does not exist in `folder`.
std::string NextScreenshotName(const std::string& folder = ".");
// Saves what the monitor shows now as the next free velmora-NNN.png in the
// current folder; returns the line to tell the user (the path, or why not).
std::string SaveNextScreenshot();

}  // namespace frontend
