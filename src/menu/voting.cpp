// The voting form: the poll screen over the menu, fifteen check marks, the
// file-name prompt, and the vote file made from the screen's own rows (the
// answers are read back from text memory, never kept elsewhere).
#include "menu/voting.h"

#include <memory>
#include <vector>

#include "assets/voting_screen.h"
#include "menu/fields.h"
#include "platform/dos.h"
#include "shell/textscreen.h"

using platform::String255;

namespace {

constexpr uint8_t kMarkAttr = 0x0B;    // light cyan on black
constexpr uint8_t kPromptAttr = 0x04;  // red on black
constexpr uint8_t kNameWidth = 8;
constexpr uint8_t kNameColumn = 41;  // first cell inside "[        .VOT]"
constexpr uint8_t kNameRow = 13;
constexpr char kHorizontalLine = char(0xC4);

// DOS hands these names to its devices whatever the extension: "CON.VOT"
// would go to the screen, "PRN.VOT" to the printer, never into a file.
constexpr std::string_view kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                             "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// Characters DOS takes in a file name: letters, digits, these marks and the
// bytes 80h and up (the accented letters and other characters of the code
// page). Blanks, . / \ : * ? " < > | + , ; = [ ] and control characters are
// refused.
bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (uint8_t(c) >= 0x80) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

void DrawNamePrompt() {
  const String255 blanks(std::string(80, ' '));
  const String255 line(std::string(80, kHorizontalLine));
  PutText(0, 13, kPromptAttr, blanks);
  PutText(0, 14, kPromptAttr, blanks);
  PutText(0, 12, kPromptAttr, line);
  PutText(0, 15, kPromptAttr, line);
  PutText(24, 13, kPromptAttr, "Enter file name [        .VOT]");
  String255 email_line("EMAIL this file to: ");
  email_line.Append(kVotingEmail);
  PutText(18, 14, kPromptAttr, email_line);
}

}  // namespace

VoteLines CaptureScreenRows() {
  VoteLines lines;
  for (uint8_t row = 1; row <= 23; ++row) lines[row - 1] = ReadScreenRow(row);
  return lines;
}

std::optional<std::string> VoteFileName(std::string_view typed) {
  // DOS keeps the first eight characters of a longer name.
  if (typed.size() > kNameWidth) typed = typed.substr(0, kNameWidth);
  if (typed.empty()) return std::nullopt;
  std::string base;
  for (char c : typed) {
    if (!IsDosNameChar(c)) return std::nullopt;
    base.push_back(char(platform::DosUpperCase(uint8_t(c))));
  }
  for (std::string_view device : kDeviceNames) {
    if (base == device) return std::nullopt;
  }
  return base + ".VOT";
}

bool WriteVoteFile(std::string_view typed_name, const VoteLines& lines) {
  const std::optional<std::string> name = VoteFileName(typed_name);
  if (!name) return false;
  // An existing vote file under the same name in other letter case is the
  // one DOS would replace.
  const std::string target = platform::DosHostName(*name);

  std::vector<uint8_t> bytes;
  bytes.reserve(23 * 82 + 2 + 64);
  const auto add_line = [&](std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x0D);
    bytes.push_back(0x0A);
  };
  for (const auto& line : lines) add_line(line.view());
  add_line("");
  add_line(std::string(" Email this file to ") + std::string(kVotingEmail));

  // The temporary file is a new one under a name no other file has, so the
  // only file ever deleted here is the one just made.
  std::string temp;
  const int handle = platform::DosCreateTemp(temp);
  if (handle < 0) return false;
  const int32_t written = platform::DosWrite(handle, bytes);
  const bool closed = platform::DosClose(handle);
  if (written != int32_t(bytes.size()) || !closed || !platform::DosRename(temp, target)) {
    platform::DosDelete(temp);
    return false;
  }
  return true;
}

void RunVotingForm() {
  SavedScreen menu_page = OverlayOpenBegin();
  ShowStoredScreen(VotingScreen());
  SetCursorShape(6, 7);  // the underline cursor

  FieldGroup group;
  std::vector<std::unique_ptr<CheckField>> marks;
  for (uint8_t row : kVotingSlotRows) {
    marks.push_back(std::make_unique<CheckField>(kVotingSlotColumn, row, kMarkAttr, false));
  }
  for (uint8_t row : kVotingBoxRows) {
    marks.push_back(std::make_unique<CheckField>(kVotingBoxColumn, row, kMarkAttr, false));
  }
  for (auto& mark : marks) AddField(group, mark.get());
  OverlayOpenEnd();

  RunFields(group);
  // The rows are read before the prompt covers rows 12 to 15.
  const VoteLines lines = CaptureScreenRows();
  DrawNamePrompt();

  String255 name("VELMORA1");
  TextField name_field(kNameColumn, kNameRow, kNameWidth, kPromptAttr, kPromptAttr, '_', &name);
  if (name_field.Edit() == EditNext) {
    // A refused name or a failing disk closes the form as a save would.
    WriteVoteFile(name.view(), lines);
  }

  OverlayClose(std::move(menu_page));
  SetCursorShape(kCursorHidden, 0);
}
