// Menus: lists of up to 100 entries shown eight at a time in the menu
// screen's list area, with a highlight bar, submenus and the music keys.
// RunMenu on the root menu is the program's main loop.
#pragma once

#include <array>
#include <cstdint>

#include "platform/counted_string.h"

constexpr int kMenuCapacity = 100;

struct MenuList;

struct MenuEntry {
  platform::CountedString<70> title;
  platform::CountedString<12> fileName;
  uint8_t colour = 0;
  MenuList* submenu = nullptr;
};

struct MenuList {
  std::array<MenuEntry*, kMenuCapacity + 1> entries;  // 1..count used; not cleared
  uint8_t count = 0;
  uint8_t shown = 0;
};

MenuList* CreateMenu();
void AddMenuEntry(MenuList* menu, platform::String255 title, platform::String255 fileName, uint8_t colour,
                  MenuList* submenu);
void RunMenu(MenuList* menu);
void DrawMenuRows(MenuList* menu, uint8_t top, uint8_t row);
void ClearMenuArea();
