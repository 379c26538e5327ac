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
#include "tools/picture_import.h"
#include "tools/vlm.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr int kWidth = kPictureWidth;
constexpr int kHeight = kPictureHeight;
constexpr size_t kPaletteBytes = kPicturePaletteBytes;
constexpr size_t kMemberBytes = kPictureMemberBytes;
constexpr int kColours = 256;

const char kUsage[] =
    "usage: vlm picture import IMAGE.png -o OUT.SCR [--dither]\n"
    "       vlm picture export PICTURE.SCR -o IMAGE.png\n"
    "Run 'vlm picture COMMAND --help' for one command.\n";

const char kImportHelp[] =
    "usage: vlm picture import IMAGE.png -o OUT.SCR [--dither]\n"
    "Converts a 320 x 200 PNG into the picture member: a 256-entry palette of\n"
    "6-bit red, green, blue (768 bytes), then 200 rows of 320 palette indices.\n"
    "An indexed PNG keeps its own palette and indices. Any other PNG gets a\n"
    "palette chosen for it (median cut, refined by k-means); --dither spreads\n"
    "the remaining error with Floyd-Steinberg.\n";

const char kExportHelp[] =
    "usage: vlm picture export PICTURE.SCR -o IMAGE.png\n"
    "Writes the picture member as an indexed 320 x 200 PNG with its palette\n"
    "(6-bit components widened to 8 bits).\n";

bool IsHelp(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

uint8_t To8Bit(uint8_t v6) { return uint8_t(v6 << 2 | v6 >> 4); }

// --- the two commands -----------------------------------------------------------

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

int Import(int argc, char** argv) {
  std::string input, output;
  bool dither = false;
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      std::fputs(kImportHelp, stdout);
      return kExitOk;
    }
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (!std::strcmp(argv[i], "--dither")) {
      dither = true;
    } else if (argv[i][0] == '-' || !input.empty()) {
      std::fprintf(stderr, "vlm picture import: unexpected '%s'\n%s", argv[i], kImportHelp);
      return kExitUsage;
    } else {
      input = argv[i];
    }
  }
  if (input.empty() || output.empty()) {
    std::fputs(kImportHelp, stderr);
    return kExitUsage;
  }
  std::FILE* f = std::fopen(input.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "vlm picture import: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, std::fclose);
  std::vector<uint8_t> member;
  std::string error;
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

bool SavePng(const std::string& path, const std::vector<uint8_t>& member, std::string& error) {
  std::array<std::array<uint8_t, 3>, kColours> palette{};
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = {To8Bit(member[3 * i] & 63), To8Bit(member[3 * i + 1] & 63), To8Bit(member[3 * i + 2] & 63)};
  return frontend::WritePngIndexed(path, kWidth, kHeight, palette,
                                   std::span(member).subspan(kPaletteBytes, size_t{kWidth} * kHeight), &error);
}

int Export(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      std::fputs(kExportHelp, stdout);
      return kExitOk;
    }
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
      output = argv[++i];
    } else if (argv[i][0] == '-' || !input.empty()) {
      std::fprintf(stderr, "vlm picture export: unexpected '%s'\n%s", argv[i], kExportHelp);
      return kExitUsage;
    } else {
      input = argv[i];
    }
  }
  if (input.empty() || output.empty()) {
    std::fputs(kExportHelp, stderr);
    return kExitUsage;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vlm picture export: cannot open %s\n", input.c_str());
    return kExitFailed;
  }
  std::vector<uint8_t> member((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (member.size() != kMemberBytes) {
    std::fprintf(stderr, "vlm picture export: %s is %zu bytes; a picture is %zu (palette and pixels)\n",
                 input.c_str(), member.size(), kMemberBytes);
    return kExitFailed;
  }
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

int VlmPictureMain(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (IsHelp(argv[1])) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!std::strcmp(argv[1], "import")) return Import(argc - 1, argv + 1);
  if (!std::strcmp(argv[1], "export")) return Export(argc - 1, argv + 1);
  std::fprintf(stderr, "vlm picture: unknown command '%s'\n%s", argv[1], kUsage);
  return kExitUsage;
}
