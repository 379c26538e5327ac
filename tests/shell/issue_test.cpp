// The whole issue from the C64 screen to the closing screen, headless on the
// virtual clock with the issue's own content pack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "frontend/headless/headless.h"
#include "music/music.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "shell/issue/issue.h"
#include "shell/textscreen.h"
#include "support/scripted_machine.h"

using namespace platform;

namespace {

// Runs the issue with the script; returns the exit code.
int RunWholeIssue(ScriptedMachine& m) {
  EXPECT_EQ(chdir(VELMORA_BINARY_DIR), 0);
  FarAddress bios_timer = DosGetVector(0x08);
  int code = -1;
  try {
    RunIssue();
  } catch (const ProgramExit& e) {
    code = e.code;
    if (code) ADD_FAILURE() << "ended with " << code << ": " << e.message << " at " << Now() / kNsPerMs << " ms";
  }
  DosRunExitProcs();
  m.host->FinishScript();
  FarAddress now = DosGetVector(0x08);
  EXPECT_TRUE(now.segment == bios_timer.segment && now.offset == bios_timer.offset)
      << "the timer vector is the BIOS's again";
  return code;
}

std::string Row(int row) { return std::string(ReadScreenRow(uint8_t(row)).view()); }

}  // namespace

TEST(Issue, RunsFromTheIntrosToTheClosingScreen) {
  // A key during the boot screen ends the intro after the first scroller
  // character; the picture waits for its own key, and the Enter typed with
  // it is discarded before the menu comes.
  ScriptedMachine m(
      "wait 1000\nkey Space\nwait 20000\nkey Space Enter\nwait 4000\n"
      "key Down Down\nwait 1000\nkey F4\nwait 500\nkey Esc\nwait 3000\n");
  int code = RunWholeIssue(m);
  EXPECT_EQ(code, 0);
  std::string version = "VELMORA Issue \"The Last One\"  VER 1.31 - It has been fun";
  EXPECT_EQ(Row(0), std::string(12, ' ') + version + std::string(12, ' '));
  auto text = TextMemory();
  for (int c = 0; c < 80; ++c) EXPECT_EQ(text[size_t(c * 2 + 1)], 0x1F) << "column " << c;
  TextView view;
  VgaTextView(view);
  EXPECT_EQ(view.cursor_row, 21) << "the prompt comes back on row 22, counted from 1";
  EXPECT_EQ(view.cursor_column, 0);
  // The whole frame lies above the prompt's row, where a terminal keeps it
  // and the prompt cannot overwrite it.
  int frame_bottom = -1;
  for (int r = 0; r < 25; ++r)
    if (text[size_t(r * 160 + 4 * 2)] == 0xC8 && text[size_t(r * 160 + 75 * 2)] == 0xBC) frame_bottom = r;
  EXPECT_GT(frame_bottom, 0) << "the frame's bottom corners";
  EXPECT_LT(frame_bottom, view.cursor_row);
  EXPECT_TRUE(Vga().attr[0x10] & 0x08) << "blinking is back on after the closing mode set";
  EXPECT_FALSE(MusicPlaying);
  EXPECT_EQ(TimerDivisor(), 65536u) << "the timer is handed back at the standard rate";
}
