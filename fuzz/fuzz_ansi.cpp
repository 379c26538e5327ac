// Any bytes as an article: fed through the article sink in pack-sized blocks
// (and, past the sink's row stop, straight to AnsiWriteString in 255-byte
// pieces) into an ArticleBuffer of exactly 400 rows, so that a write outside
// it is caught by the sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/crt.h"
#include "platform/machine.h"
#include "viewer/ansi.h"
#include "viewer/article_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    platform::MachineReset();
    platform::AudioSetEnabled(false);  // the pauses between characters need no sound
    started = true;
  }
  auto buffer = std::make_unique<uint8_t[]>(kArticleBufferBytes);
  std::fill_n(buffer.get(), kArticleBufferBytes, 0);

  AnsiInit();
  AnsiTarget = std::span<uint8_t>(buffer.get(), kArticleBufferBytes);
  platform::CrtTextColor(7);
  platform::CrtTextBackground(0);
  RowCount = 0;
  AnsiGotoXY(1, 1);

  for (size_t at = 0; at < size; at += 4096) {
    size_t n = std::min<size_t>(4096, size - at);
    ArticleSink(data + at, uint16_t(n));
  }
  ArticleSink(data, 0);

  // The sink stops at row 395; the interpreter itself must hold for any row.
  for (size_t at = 0; at < size; at += 255) {
    size_t n = std::min<size_t>(255, size - at);
    AnsiWriteString(platform::String255(std::string_view(reinterpret_cast<const char*>(data + at), n)));
  }
  return 0;
}
