// vlm ansi: how the magazine will show an article. `info` tells the rows it
// uses, whether the viewer cuts it, and what an ANSI editor's SAUCE record
// says about it; `render` draws it as the viewer holds it (the magazine's
// interpreter and article sink into the 400-row buffer, the ROM font and the
// palette of the emulated VGA) into one PNG.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/common/png.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tools/command_line.h"
#include "tools/tool_common.h"
#include "tools/vlm.h"
#include "viewer/ansi.h"
#include "viewer/article_sink.h"
#include "viewer/viewer.h"

namespace {

using vlm::kExitFailed;
using vlm::kExitOk;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int kScreenRows = 25;
constexpr int kCellWidth = 9;    // pixels, as the VGA shows text mode
constexpr int kCellHeight = 16;

const char kInfoHelp[] =
    "Tells how the magazine shows ARTICLE: the rows it uses, whether the viewer\n"
    "cuts it (it keeps 395 rows), where the end-of-file byte (1Ah) ends what\n"
    "the build packs, and the fields of a SAUCE record (title, author, group,\n"
    "date, width, font, bright backgrounds). Warns where the magazine cannot\n"
    "show the file as meant: wider than 80 columns, a font other than the VGA\n"
    "font, blinking meant where the magazine shows bright backgrounds, a SAUCE\n"
    "record without the end-of-file byte before it.\n";

const char kRenderHelp[] =
    "Draws ARTICLE as the viewer holds it: the bytes before the end-of-file\n"
    "byte, through the magazine's ANSI interpreter and article sink into its\n"
    "400-row buffer, in the ROM font (9 x 16 pixels a cell, 720 pixels wide)\n"
    "with the text-mode palette and bright backgrounds, as in the viewer.\n"
    "Without --rows: every row the article uses (at least one screen of 25);\n"
    "--rows A-B: rows A to B, counted from 1, at most up to 400.\n";

// --- the SAUCE record -------------------------------------------------------

struct Sauce {
  bool present = false;
  std::string title, author, group, date, font;
  uint8_t data_type = 0, file_type = 0, flags = 0;
  uint16_t width = 0, lines = 0;
  size_t comment_lines = 0;
};

std::string Field(const std::vector<uint8_t>& b, size_t at, size_t n) {
  std::string s(b.begin() + long(at), b.begin() + long(at + n));
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The 128-byte record at the end of the file: "SAUCE00", title 35, author 20,
// group 20, date CCYYMMDD, file size, data type, file type, four numeric
// fields, comment line count, flags and a 22-byte font name.
Sauce ReadSauce(const std::vector<uint8_t>& b) {
  Sauce s;
  if (b.size() < 128) return s;
  const size_t at = b.size() - 128;
  if (std::memcmp(b.data() + at, "SAUCE00", 7) != 0) return s;
  s.present = true;
  s.title = Field(b, at + 7, 35);
  s.author = Field(b, at + 42, 20);
  s.group = Field(b, at + 62, 20);
  s.date = Field(b, at + 82, 8);
  s.data_type = b[at + 94];
  s.file_type = b[at + 95];
  s.width = uint16_t(b[at + 96] | b[at + 97] << 8);
  s.lines = uint16_t(b[at + 98] | b[at + 99] << 8);
  s.comment_lines = b[at + 104];
  s.flags = b[at + 105];
  s.font = Field(b, at + 106, 22);
  return s;
}

// Character art (ASCII, ANSI, ANSiMation, PCBoard, Avatar, TundraDraw) keeps
// its width in the first numeric field; binary text in its file type.
int SauceWidth(const Sauce& s) {
  if (s.data_type == 1 && (s.file_type <= 2 || s.file_type == 4 || s.file_type == 5 || s.file_type == 8))
    return s.width;
  if (s.data_type == 5) return s.file_type * 2;
  if (s.data_type == 6) return s.width;
  return 0;
}

bool VgaFont(const std::string& font) { return font.empty() || font == "IBM VGA" || font == "IBM VGA 437"; }

// --- the article as the viewer holds it ---------------------------------------

struct Held {
  std::vector<uint8_t> cells;  // the viewer's 400-row buffer
  uint16_t rows = 0;           // RowCount after the viewer's feed
  uint16_t whole_rows = 0;     // rows of the whole text, without the sink's stop
  bool bit7 = false;           // a cell with attribute bit 7 (blink or bright background)
};

void StartArticle(std::vector<uint8_t>& target) {
  AnsiInit();
  AnsiTarget = std::span<uint8_t>(target);
  StartArticleText();
}

Held HoldArticle(const std::vector<uint8_t>& text) {
  platform::MachineReset();
  platform::MachineSetHost(nullptr);  // no host: a bell's delay passes at once on the virtual clock
  platform::CrtReset();
  Held held;
  held.cells.assign(kArticleBufferBytes, 0);
  StartArticle(held.cells);
  for (size_t at = 0; at < text.size(); at += 4096)
    ArticleSink(text.data() + at, uint16_t(std::min<size_t>(4096, text.size() - at)));
  held.rows = RowCount;
  for (size_t i = 1; i < held.cells.size(); i += 2) held.bit7 = held.bit7 || (held.cells[i] & 0x80);

  std::vector<uint8_t> scratch(kArticleBufferBytes, 0);
  StartArticle(scratch);
  for (uint8_t c : text)
    if (c != 0x0C) AnsiWriteChar(c);
  held.whole_rows = RowCount;
  return held;
}

// What the build packs: the bytes before the end-of-file byte.
std::vector<uint8_t> PackedText(const std::vector<uint8_t>& file) {
  return {file.begin(), std::find(file.begin(), file.end(), kEndOfFile)};
}

int Info(const std::string& path) {
  std::vector<uint8_t> file;
  if (!vlm::ReadWholeFile(path, file)) {
    std::fprintf(stderr, "vlm ansi info: cannot read %s\n", path.c_str());
    return kExitFailed;
  }
  const std::vector<uint8_t> text = PackedText(file);
  const Held held = HoldArticle(text);
  std::vector<std::string> warnings;

  std::printf("%s: %zu bytes\n", path.c_str(), file.size());
  if (text.size() < file.size())
    std::printf("end-of-file byte at offset %zu: the build packs the %zu bytes before it\n", text.size(),
                text.size());
  std::printf("rows: %u\n", held.rows);
  if (held.rows >= kArticleRowLimit && held.whole_rows > held.rows) {
    std::printf("cut: yes, the viewer keeps %u of its %u rows\n", held.rows, held.whole_rows);
    warnings.push_back("the viewer stops at row " + std::to_string(kArticleRowLimit) + "; the text goes on to row " +
                       std::to_string(held.whole_rows));
  } else {
    std::printf("cut: no\n");
  }
  std::printf("scrolls: %s\n", held.rows > kScreenRows ? "yes" : "no (25 rows or fewer: only Esc leaves it)");

  const Sauce sauce = ReadSauce(file);
  if (!sauce.present) {
    std::printf("SAUCE: none\n");
  } else {
    std::printf("SAUCE title: %s\n", sauce.title.c_str());
    std::printf("SAUCE author: %s\n", sauce.author.c_str());
    std::printf("SAUCE group: %s\n", sauce.group.c_str());
    std::printf("SAUCE date: %s\n", sauce.date.c_str());
    const int width = SauceWidth(sauce);
    std::printf("SAUCE width: %s\n", width ? std::to_string(width).c_str() : "not given");
    if (sauce.lines) std::printf("SAUCE lines: %u\n", sauce.lines);
    std::printf("SAUCE font: %s\n", sauce.font.empty() ? "not given" : sauce.font.c_str());
    const bool ice = sauce.flags & 1;
    std::printf("SAUCE bright backgrounds: %s\n", ice ? "yes" : "no (attribute bit 7 blinks)");
    if (sauce.comment_lines) std::printf("SAUCE comment lines: %zu\n", sauce.comment_lines);
    if (text.size() == file.size())
      warnings.push_back("no end-of-file byte before the SAUCE record: the viewer shows the record as text");
    if (width > kAnsiColumns)
      warnings.push_back("drawn " + std::to_string(width) + " columns wide; the magazine shows 80 and wraps the rest");
    if (!VgaFont(sauce.font))
      warnings.push_back("drawn for the font \"" + sauce.font + "\"; the magazine shows the VGA font (8 x 16, code page 437)");
    if (!ice && held.bit7)
      warnings.push_back("meant to blink; the magazine shows attribute bit 7 as a bright background");
  }
  for (const std::string& w : warnings) std::printf("warning: %s\n", w.c_str());
  return kExitOk;
}

bool ParseRows(const std::string& text, int& first, int& last) {
  size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  try {
    size_t used = 0;
    first = std::stoi(text.substr(0, dash), &used);
    if (used != dash) return false;
    last = std::stoi(text.substr(dash + 1), &used);
    if (used != text.size() - dash - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return first >= 1 && first <= last && last <= kArticleRows;
}

struct RenderArgs {
  std::string input, output;
  int first = 0, last = 0;  // 0: from the first row to the last the article uses
};

int Render(const RenderArgs& args) {
  const std::string& input = args.input;
  const std::string& output = args.output;
  std::vector<uint8_t> file;
  if (!vlm::ReadWholeFile(input, file)) {
    std::fprintf(stderr, "vlm ansi render: cannot read %s\n", input.c_str());
    return kExitFailed;
  }
  const Held held = HoldArticle(PackedText(file));
  const int first = args.first ? args.first : 1;
  const int last = args.first ? args.last : std::min<int>(std::max<int>(held.rows, kScreenRows), kArticleRows);

  // Screen by screen through the VGA's own text renderer, as the viewer's
  // window shows it: bright backgrounds, no cursor.
  platform::MachineReset();
  platform::VgaSetBlink(false);
  platform::VgaSetCursorShape(0x20, 0);
  const int rows = last - first + 1;
  const int width = kAnsiColumns * kCellWidth;
  std::vector<uint8_t> rgb(size_t(width) * size_t(rows * kCellHeight) * 3);
  auto text_memory = platform::TextMemory();
  for (int top = first; top <= last; top += kScreenRows) {
    const int n = std::min(kScreenRows, last - top + 1);
    std::fill(text_memory.begin(), text_memory.end(), 0);
    std::copy_n(held.cells.begin() + long(top - 1) * kAnsiRowBytes, size_t(n) * kAnsiRowBytes, text_memory.begin());
    platform::Frame frame;
    platform::VgaRender(frame, platform::Now());
    for (int y = 0; y < n * kCellHeight; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = frame.palette[frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]];
        uint8_t* out = rgb.data() + (size_t((top - first) * kCellHeight + y) * size_t(width) + size_t(x)) * 3;
        out[0] = uint8_t(c >> 16);
        out[1] = uint8_t(c >> 8);
        out[2] = uint8_t(c);
      }
    }
  }
  std::string error;
  if (!frontend::WritePngRgb(output, width, rows * kCellHeight, rgb, &error)) {
    std::fprintf(stderr, "vlm ansi render: cannot write %s: %s\n", output.c_str(), error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddAnsiCommands(CLI::App& vlm) {
  CLI::App* ansi = vlm::AddCommand(vlm, "ansi", "tell how the magazine shows an article, draw it to a PNG");

  const auto info = vlm::AddCommand(*ansi, "info", "tell how the magazine shows an article", kInfoHelp, Info);
  vlm::AddInput(info.app, "ARTICLE", *info.args, "the ANSI file");

  const auto render = vlm::AddCommand(*ansi, "render", "draw an article as the viewer holds it", kRenderHelp, Render);
  vlm::AddInput(render.app, "ARTICLE", render.args->input, "the ANSI file");
  vlm::AddOutput(render.app, render.args->output, "OUT.png", "the PNG to write");
  RenderArgs* args = render.args;
  render.app
      ->add_option_function<std::string>(
          "--rows", [args](const std::string& rows) { ParseRows(rows, args->first, args->last); },
          "rows A to B, counted from 1, at most up to " + std::to_string(kArticleRows))
      ->type_name("A-B")
      ->check(CLI::Validator(
          [](std::string& rows) {
            int first = 0, last = 0;
            if (ParseRows(rows, first, last)) return std::string();
            return "takes A-B with 1 <= A <= B <= " + std::to_string(kArticleRows) + ", not '" + rows + "'";
          },
          ""));
}
