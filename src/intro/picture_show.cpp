// ShowPicture: one 320 x 200 picture from the content pack in mode 13h,
// faded in with its own palette, held until a key, faded out. Called once by
// the running order, right after the C64-boot intro.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "intro/intro.h"
#include "intro/picture_show.h"
#include "pack/pack.h"
#include "platform/bios.h"
#include "platform/counted_string.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "vga/palette.h"
#include "vga/video.h"
#include "assets/content_pack.h"

namespace {

uint8_t* picture_buffer = nullptr;  // only while a show runs
uint32_t fill_position = 0;

constexpr uint16_t kFadeInStepMs = 20;
constexpr uint16_t kFadeOutStepMs = 30;

}  // namespace

void PictureSink(const uint8_t* data, uint16_t count) {
  // A member longer than the buffer must not run past it: the count keeps
  // going (it never wraps back onto the palette) but only what fits is kept.
  if (picture_buffer != nullptr && fill_position < kPictureBufferBytes) {
    const size_t room = kPictureBufferBytes - fill_position;
    std::memcpy(picture_buffer + fill_position, data, std::min<size_t>(count, room));
  }
  fill_position += count;
}

uint32_t PictureFillPosition() { return fill_position; }

void ShowPicture(std::string_view member_name) {
  // Cleared on allocation: a missing or short member shows black, not
  // whatever the heap held before.
  auto buffer = std::make_unique<uint8_t[]>(kPictureBufferBytes);
  std::fill_n(buffer.get(), kPictureBufferBytes, uint8_t{0});
  const platform::String255 name(member_name);

  picture_buffer = buffer.get();
  PackBlockSink = PictureSink;
  fill_position = 0;
  PackOpen(kContentPackName);
  std::string found_name;
  if (PackFind(name.view(), found_name)) PackExtract(found_name);
  PackClose();

  SetVideoMode(kVideoModeGraphics);

  // The mode set loaded the standard palette; hide it before the picture
  // lands in video memory so that it never shows at full brightness.
  for (int entry = 0; entry < 256; ++entry) SetDacEntry(uint8_t(entry), 0, 0, 0);
  platform::MemWriteBlock(platform::kVideoSegment, 0,
                          std::span<const uint8_t>(buffer.get() + kPicturePaletteBytes, kPicturePixelBytes));

  Palette palette{};
  std::copy_n(buffer.get(), kPicturePaletteBytes, palette.begin());
  FadeIn(palette, 0, 255, kFadeInStepMs);
  platform::CrtReadKey();
  FadeOut(palette, 0, 255, kFadeOutStepMs);

  picture_buffer = nullptr;
}
