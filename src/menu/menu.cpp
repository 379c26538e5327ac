// The menu model and loop. All sums and differences of the loop are taken as
// signed 16-bit values of the byte fields, so `shown - 8` is negative for a
// short list and the comparisons still come out right.
#include "menu/menu.h"

#include <memory>
#include <vector>

#include "menu/music_options.h"
#include "menu/voting.h"
#include "music/music.h"
#include "platform/memory.h"
#include "shell/textscreen.h"
#include "viewer/viewer.h"
#include "shell/key_codes.h"
#include "vga/video.h"

using namespace platform;

namespace {

constexpr uint8_t kSelectedAttribute = 0xF8;  // dark grey on bright white
constexpr uint8_t kListTopRow = 12;           // visible row i is screen row 12 + i
constexpr uint8_t kListColumn = 6;

// Menus and entries live for the whole run; the module owns them.
std::vector<std::unique_ptr<MenuList>> all_menus;
std::vector<std::unique_ptr<MenuEntry>> all_entries;

void OpenEntry(MenuList* menu, int16_t selected) {
  if (selected < 1 || selected > menu->count) return;  // Enter in an empty menu
  MenuEntry* e = menu->entries[size_t(selected)];
  if (e->submenu) {
    ClearMenuArea();
    RunMenu(e->submenu);
    return;
  }
  if (e->fileName.empty()) return;
  if (e->fileName == "*VOTING*") {
    RunVotingForm();
  } else if (e->fileName == "*SOUND*") {
    ShowMusicOptions();
  } else {
    // Keys typed ahead must not scroll the article; only the BIOS queue
    // counts here, so the emptying ends once it is empty.
    while (BiosKeyWaiting()) ReadKeyChar();
    ShowArticle(e->fileName.view());
  }
}

}  // namespace

MenuList* CreateMenu() {
  auto* m = all_menus.emplace_back(std::make_unique<MenuList>()).get();
  m->count = 0;
  m->shown = 0;
  return m;
}

void AddMenuEntry(MenuList* menu, String255 title, String255 fileName, uint8_t colour, MenuList* submenu) {
  if (menu->count == kMenuCapacity) return;
  menu->count = uint8_t(menu->count + 1);
  menu->shown = menu->count;
  auto* e = all_entries.emplace_back(std::make_unique<MenuEntry>()).get();
  menu->entries[menu->count] = e;
  e->title = CountedString<70>(title);
  while (e->title.size() < 68) e->title.Append(" ");
  e->fileName = CountedString<12>(fileName);
  e->colour = colour;
  e->submenu = submenu;
}

void DrawMenuRows(MenuList* menu, uint8_t top, uint8_t row) {
  WaitForRetrace();
  for (uint8_t i = 1; i <= 8; ++i) {
    if (i > menu->shown) continue;
    size_t index = size_t(top) + i;
    if (index > menu->count) continue;  // never past the entries that exist
    MenuEntry* e = menu->entries[index];
    uint8_t attribute = i == row ? kSelectedAttribute : e->colour;
    PutText(kListColumn, uint8_t(kListTopRow + i), attribute, String255(e->title.view()));
  }
}

void ClearMenuArea() {
  auto text = TextMemory();
  for (int r = 13; r <= 20; ++r)
    for (int c = 6; c <= 73; ++c) {
      size_t at = platform::TextCellOffset(c, r);
      text[at] = 0;
      text[at + 1] = 0;
    }
}

void RunMenu(MenuList* menu) {
  int16_t top = 0;
  int16_t row = 1;
  DrawMenuRows(menu, uint8_t(top), uint8_t(row));
  for (;;) {
    uint8_t scan = uint8_t(ReadKeyCode() >> 8);
    const int16_t shown = menu->shown;
    switch (scan) {
      case kScanUp:
        if (top + row > 1) {
          if (row > 1) --row; else --top;
        }
        break;
      case kScanDown:
        if (top + row < shown) {
          if (row < 8) ++row; else ++top;
        }
        break;
      case kScanPgUp:
        if (top + row > 1) {
          if (row > 1) row = 1;
          else top = top > 8 ? int16_t(top - 8) : int16_t(0);
        }
        break;
      case kScanPgDn:
        if (top + row < shown - 8) {
          if (row < 8) {
            row = 8;
            top = int16_t(shown - 8);
          } else {
            // The bar on the bottom row with more than eight entries below:
            // page on by eight, as PgUp pages back.
            top = int16_t(top + 8);
          }
        } else {
          int16_t d = int16_t(shown - top);
          if (d >= 1 && d <= 8) {
            row = d;
          } else if (d > 8) {
            // The window more than eight entries above the end while at
            // most eight lie below the selection: show the last page.
            top = int16_t(shown - 8);
            row = 8;
          }
        }
        break;
      case kScanEnter:
        OpenEntry(menu, int16_t(top + row));
        break;
      case kScanF4:
        MusicSetPlaying(!MusicPlaying);
        break;
      case kScanF9:
        ShowMusicOptions();
        break;
      default:
        break;
    }
    if (scan != 0) DrawMenuRows(menu, uint8_t(top), uint8_t(row));
    if (scan == kScanEsc) return;
  }
}
