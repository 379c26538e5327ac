// vlm picture: turn a 320 x 200 PNG into the full-screen picture member
// (768 bytes of 6-bit palette, then 64000 pixel bytes) and back. True-colour
// images get a palette of their own from a median-cut quantiser refined by
// k-means, optionally with Floyd-Steinberg dithering; an indexed image with
// its own palette keeps that palette and its indices.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "tools/command_line.h"
#include "tools/picture_import.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"

namespace {

using vlm::kExitFailed;
using vlm::kExitOk;

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
constexpr size_t kPaletteBytes = kPicturePaletteBytes;
constexpr size_t kMemberBytes = kPictureMemberBytes;
constexpr int kColours = 256;

const char kImportHelp[] =
    "Converts a 320 x 200 PNG into the picture member: a 256-entry palette of\n"
    "6-bit red, green, blue (768 bytes), then 200 rows of 320 palette indices.\n"
    "An indexed PNG keeps its own palette and indices. Any other PNG gets a\n"
    "palette chosen for it (median cut, refined by k-means); --dither spreads\n"
    "the remaining error with Floyd-Steinberg.\n";

const char kExportHelp[] =
    "Writes the picture member as an indexed 320 x 200 PNG with its palette\n"
    "(6-bit components widened to 8 bits).\n";

// Widens a 0..63 component to 0..255 by copying its top two bits into the low bits, so 0 stays 0,
// 32 becomes 130 and 63 becomes exactly 255.
uint8_t To8Bit(uint8_t v6) { return uint8_t(v6 << 2 | v6 >> 4); }

// --- the two commands -----------------------------------------------------------

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Truncating keeps a shorter member from leaving the tail of an older file behind. If the open
  // fails, the stream stays failed, so the flush check below reports that too.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

// The command lines of the two commands.
struct Args {
  // Only Import reads dither; Export uses just input and output.
  std::string input, output;
  bool dither = false;
};

int Import(const Args& args) {
  const std::string& input = args.input;
  const std::string& output = args.output;
  const bool dither = args.dither;
  std::FILE* f = std::fopen(input.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "vlm picture import: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  // Hands the file to fclose so it is closed on every return below, the failure paths included;
  // PictureImportPng is only lent the raw pointer.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, std::fclose);
  std::vector<uint8_t> member;
  std::string error;
  // On success, member holds the whole picture member, palette first, ready to be written out byte
  // for byte.
  if (!PictureImportPng(f, input, dither, member, error)) {
    std::fprintf(stderr, "vlm picture import: %s\n", error.c_str());
    return kExitFailed;
  }
  if (!WriteFile(output, member)) {
    std::fprintf(stderr, "vlm picture import: cannot write %s\n", output.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

// Expects member to hold at least a full picture member. Export checks the exact size before
// calling, which keeps the pixel subspan inside the vector.
bool SavePng(const std::string& path, const std::vector<uint8_t>& member, std::string& error) {
  std::array<std::array<uint8_t, 3>, kColours> palette{};
  // The first 768 bytes hold 256 red, green, blue triples; the mask limits each byte to six bits
  // before widening.
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = {To8Bit(member[3 * i] & 63), To8Bit(member[3 * i + 1] & 63), To8Bit(member[3 * i + 2] & 63)};
  // The pixels start right after the palette, at byte 768, and run for 320 x 200 = 64000 indices.
  return frontend::WritePngIndexed(path, kWidth, kHeight, palette,
                                   std::span(member).subspan(kPaletteBytes, size_t{kWidth} * kHeight), &error);
}

int Export(const Args& args) {
  const std::string& input = args.input;
  const std::string& output = args.output;
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vlm picture export: cannot open %s\n", input.c_str());
    return kExitFailed;
  }
  // Reads the whole file as it is; its length alone decides below whether it is a picture.
  std::vector<uint8_t> member((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Any other length, larger or smaller, is refused, since SavePng reads exactly 768 + 64000 bytes
  // from it.
  if (member.size() != kMemberBytes) {
    std::fprintf(stderr, "vlm picture export: %s is %zu bytes; a picture is %zu (palette and pixels)\n",
                 input.c_str(), member.size(), kMemberBytes);
    return kExitFailed;
  }
  // Only the palette is range-checked; a pixel byte may be any index 0..255, since the palette has
  // 256 entries.
  for (size_t i = 0; i < kPaletteBytes; ++i) {
    if (member[i] > 63) {
      std::fprintf(stderr, "vlm picture export: %s: palette byte %zu is %d, above 63\n", input.c_str(), i,
                   member[i]);
      return kExitFailed;
    }
  }
  std::string error;
  if (!SavePng(output, member, error)) {
    std::fprintf(stderr, "vlm picture export: %s\n", error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Registers import and export under picture, binding each command's arguments to the Args fields
// that Import and Export read; --dither is the only extra option, and only import has it.
void AddPictureCommands(CLI::App& vlm) {
  CLI::App* picture = vlm::AddCommand(vlm, "picture", "import and export the full-screen picture");

  const auto import =
      vlm::AddCommand(*picture, "import", "turn a 320 x 200 PNG into the picture member", kImportHelp, Import);
  vlm::AddInput(import.app, "IMAGE.png", import.args->input, "the PNG to read");
  vlm::AddOutput(import.app, import.args->output, "OUT.SCR", "the picture member to write");
  import.app->add_flag("--dither", import.args->dither, "spread the colour error (Floyd-Steinberg)");

  const auto exported = vlm::AddCommand(*picture, "export", "write the picture member as a PNG", kExportHelp, Export);
  vlm::AddInput(exported.app, "PICTURE.SCR", exported.args->input, "the picture member to read");
  vlm::AddOutput(exported.app, exported.args->output, "IMAGE.png", "the PNG to write");
}
