// The issue's menus as the program holds them. The table is made at build
// time from content/menu.txt (content/make_tables.py); the song list is made
// the same way from content/songs/songs.txt (SongTable, music/music.h).
#pragma once

#include <cstdint>

struct IssueMenuEntry {
  uint8_t menu;           // index in MenuTable; 0 is the root menu
  const char* title;
  const char* file_name;  // pack member, "*SOUND*", "*VOTING*" or empty
  uint8_t colour;
  int8_t submenu;         // index in MenuTable, or -1
};

// In menu order, the root menu's entries first.
extern const IssueMenuEntry kIssueMenuEntries[];
extern const int kIssueMenuEntryCount;
extern const int kIssueMenuCount;  // menus with entries or links, at most 8

// The full-screen picture shown after the boot intro.
constexpr const char* kIssuePictureName = "OUTRO.SCR";
