// The issue's running order: initialise the modules, build the menus, run
// the two intros, show the menu screen with song 2 and run the root menu
// until Esc; then fade out slowly, stop the music and leave the closing
// screen with the centred version line.
#include "shell/issue/issue.h"

#include <array>

#include "assets/screens.h"
#include "intro/intro.h"
#include "menu/menu.h"
#include "music/music.h"
#include "pack/pack.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "shell/issue/issue_content.h"
#include "shell/textscreen.h"
#include "viewer/ansi.h"
#include "vga/palette.h"
#include "vga/video.h"

using namespace platform;

namespace {

constexpr const char* kVersionLine = "VELMORA Issue \"The Last One\"  VER " VELMORA_VERSION " - It has been fun";

std::array<MenuList*, 8> MenuTable{};

void EmptyKeyboardQueue() {
  while (CrtKeyPressed()) CrtReadKey();
}

}  // namespace

void PrepareTextDisplay() {
  SetCursorShape(kCursorHidden, 0);
  Registers r;
  r.ah = 0x10;
  r.al = 0x03;
  r.bl = 0;  // attribute bit 7: bright background instead of blink
  Intr(0x10, r);
}

void ShowMenuScreen() {
  ScreenFadeOut();
  ClearTextMemory();
  ShowStoredScreen(MenuScreen());
}

void ShowClosingScreen() { ShowStoredScreen(ClosingScreen()); }

void RunIssue() {
  // The modules, each once, in this order.
  AnsiInit();
  PackInit();
  CapturePalette();
  MusicInit();
  // The menus and their entries, the root menu's first (content/menu.txt).
  for (auto& m : MenuTable) m = CreateMenu();
  for (int i = 0; i < kIssueMenuEntryCount; ++i) {
    const IssueMenuEntry& e = kIssueMenuEntries[i];
    AddMenuEntry(MenuTable[e.menu], e.title, e.file_name, e.colour, e.submenu >= 0 ? MenuTable[e.submenu] : nullptr);
  }
  // The intros; keys pressed during them never reach the menu.
  RunC64Intro();
  ShowPicture(kIssuePictureName);
  EmptyKeyboardQueue();
  // Text mode, song 2, the menu screen.
  SetVideoMode(kVideoModeText);
  PrepareTextDisplay();
  MusicSetPlaying(false);
  MusicLoadSong(2);
  MusicSetPlaying(true);
  ShowMenuScreen();
  ScreenFadeIn();
  // The main loop, until Esc in the root menu.
  RunMenu(MenuTable[0]);
  // A slow fade, silence, and the closing screen left for the DOS prompt.
  FadeOut(WorkPalette, 0, 127, 20);
  MusicSetPlaying(false);
  SetVideoMode(kVideoModeText);
  ShowClosingScreen();
  CrtTextColor(15);
  CrtTextBackground(1);
  CrtWrite(CenterText(kVersionLine, ' ', 80).view());
  CrtGotoXY(1, 22);
  DosExit(0);
}
