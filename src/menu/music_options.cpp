// The music options window: a small window over a black page listing the
// three background songs beside F1..F3 and the title of the one playing.
// Opened by the menu loop with F9 or a "*SOUND*" entry; Esc closes it.
#include "menu/music_options.h"

#include <algorithm>

#include "assets/music_options_image.h"
#include "music/music.h"
#include "platform/memory.h"
#include "shell/textscreen.h"
#include "shell/key_codes.h"

using platform::String255;

namespace {

constexpr uint8_t kWindowRow = 5;
constexpr uint8_t kWindowColumn = 18;
constexpr uint8_t kTitleAttribute = 0x09;  // light blue on black
constexpr uint8_t kCurrentTitleColumn = 36;
constexpr uint8_t kCurrentTitleRow = 7;
constexpr uint8_t kListColumn = 28;
constexpr uint8_t kListFirstRow = 9;  // F1's row
constexpr uint8_t kFirstOfferedSong = 2;  // F1 plays song 2; song 1 is the intro's

String255 SongTitle(uint8_t number) {
  if (number < 1 || number > kSongCount) return String255();
  return String255(SongTable[number].title);
}

void ShowCurrentTitle() { PutText(kCurrentTitleColumn, kCurrentTitleRow, kTitleAttribute, SongTitle(CurrentSong)); }

}  // namespace

void ShowMusicOptions() {
  SavedScreen saved = OverlayOpenBegin();
  auto text = platform::TextMemory();
  std::fill_n(text.begin(), platform::kTextScreenBytes, uint8_t{0});  // character 0 on attribute 0
  ExpandCrunchedScreen(MusicOptionsImage.data(), uint16_t(platform::TextCellOffset(kWindowColumn, kWindowRow)),
                       uint16_t(MusicOptionsImage.size()));
  for (uint8_t i = 0; i < 3; ++i) {
    PutText(kListColumn, uint8_t(kListFirstRow + i), kTitleAttribute, SongTitle(uint8_t(kFirstOfferedSong + i)));
  }
  ShowCurrentTitle();
  OverlayOpenEnd();

  for (;;) {
    uint8_t scan = uint8_t(ReadKeyCode() >> 8);
    if (scan == kScanEsc) break;
    if (scan >= kScanF1 && scan <= kScanF3) {
      MusicSetPlaying(false);
      MusicLoadSong(uint8_t(scan - kScanF1 + kFirstOfferedSong));
      MusicSetPlaying(true);
      ShowCurrentTitle();
    }
  }
  OverlayClose(std::move(saved));
}
