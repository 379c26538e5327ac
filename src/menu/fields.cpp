// Entry fields: in-place text editing, check marks and the focus loop of a
// field group. Keys come from ReadKeyChar (0 then the scan code for keys
// without a character); output goes straight to text memory with PutText.
#include "menu/fields.h"

#include <string>

#include "shell/textscreen.h"
#include "shell/key_codes.h"

using platform::String255;

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kScanDeleteToEndOld = 0x06;  // the historical binding; no PC key sends it

constexpr char kCheckMark = char(0xFB);

// The text as a std::string for the edits; String255 only takes whole values.
std::string Str(const String255& s) { return s.str(); }

}  // namespace

// --- TextField ---------------------------------------------------------------

TextField::TextField(uint8_t column, uint8_t row, uint8_t width, uint8_t text_attr,
                     uint8_t fill_attr, char fill_char, String255* target)
    : Field(column, row),
      target(target),
      text(*target),
      saved(*target),
      textAttr(text_attr),
      fillAttr(fill_attr),
      width(width),
      fillChar(fill_char) {}

void TextField::Draw() {
  PutText(column, row, fillAttr, String255(std::string(width, fillChar)));
  PutText(column, row, textAttr, text);
  SetCursorPos(uint8_t(column + cursor), row);
}

bool TextField::InsertChar(char c) {
  std::string t = Str(text);
  if (cursor == t.size()) {
    if (t.size() >= width) return false;  // full: nothing goes past the end
    t.push_back(c);
  } else {
    // Inside the text the character goes in and, in a full field, pushes
    // the last one out.
    t.insert(t.begin() + cursor, c);
    if (t.size() > width) t.pop_back();
  }
  ++cursor;
  text = String255(t);
  return true;
}

bool TextField::DeleteBeforeCursor() {
  if (cursor == 0) return false;
  std::string t = Str(text);
  t.erase(cursor - 1, 1);
  text = String255(t);
  --cursor;
  return true;
}

bool TextField::DeleteAtCursor() {
  if (cursor >= text.size()) return false;
  std::string t = Str(text);
  t.erase(cursor, 1);
  text = String255(t);
  return true;
}

bool TextField::DeleteToEnd() {
  if (cursor >= text.size()) return false;
  text = text.view().substr(0, cursor);
  return true;
}

bool TextField::DeleteToStart() {
  if (cursor == 0) return false;
  text = text.view().substr(cursor);
  cursor = 0;
  return true;
}

bool TextField::WordLeft() {
  if (cursor == 0) return false;
  --cursor;
  while (cursor > 0 && text[cursor - 1] != ' ') --cursor;
  return true;
}

bool TextField::WordRight() {
  if (cursor >= text.size()) return false;
  ++cursor;
  while (cursor < text.size() && text[cursor - 1] != ' ') ++cursor;
  return true;
}

EditResult TextField::Edit() {
  if (saved.size() > width) saved = saved.view().substr(0, width);
  text = saved;
  cursor = uint8_t(text.size());
  Draw();

  EditResult result = EditNext;
  for (bool done = false; !done;) {
    const uint8_t ch = ReadKeyChar();
    bool changed = false;
    if (ch == 0) {
      switch (ReadKeyChar()) {
        case kScanUp: result = EditPrevious; done = true; break;
        case kScanDown: result = EditNext; done = true; break;
        case kScanHome: changed = cursor != 0; cursor = 0; break;
        case kScanEnd:
          changed = cursor != text.size();
          cursor = uint8_t(text.size());
          break;
        case kScanLeft:
          if (cursor > 0) { --cursor; changed = true; }
          break;
        case kScanRight:
          if (cursor < text.size()) { ++cursor; changed = true; }
          break;
        case kScanCtrlLeft: changed = WordLeft(); break;
        case kScanCtrlRight: changed = WordRight(); break;
        case kScanDel: changed = DeleteAtCursor(); break;
        case kScanCtrlEnd:
        case kScanDeleteToEndOld: changed = DeleteToEnd(); break;
        default: break;
      }
    } else if (ch == kCharEnter) {
      result = EditNext;
      done = true;
    } else if (ch == kCharEsc) {
      result = EditLeave;
      done = true;
    } else if (ch == kCharBackspace) {
      changed = DeleteBeforeCursor();
    } else if (ch == kCharCtrlBackspace) {
      changed = DeleteToStart();
    } else if (ch >= kFirstPrintable) {
      changed = InsertChar(char(ch));
    }
    if (changed) Draw();
  }
  saved = text;
  *target = saved;
  return result;
}

// --- CheckField --------------------------------------------------------------

CheckField::CheckField(uint8_t column, uint8_t row, uint8_t attr, bool marked)
    : Field(column, row),
      attr(attr),
      onMark(std::string(1, kCheckMark)),
      offMark(" "),
      marked(marked ? 1 : 0) {}

void CheckField::Draw() {
  PutText(column, row, attr, marked == 1 ? onMark : offMark);
  SetCursorPos(column, row);
}

EditResult CheckField::Edit() {
  for (;;) {
    Draw();
    const uint8_t ch = ReadKeyChar();
    EditResult result = EditNext;
    bool decided = true;
    if (ch == 0) {
      switch (ReadKeyChar()) {
        case kScanUp: result = EditPrevious; break;
        case kScanDown: result = EditNext; break;
        default: decided = false; break;
      }
    } else if (ch == kCharEsc) {
      result = EditLeave;
    } else if (ch == kCharEnter) {
      result = EditPrevious;  // Enter on a mark goes back, as Up does
    } else {
      if (ch >= kFirstPrintable) marked = uint8_t(1 - marked);
      decided = false;
    }
    if (decided) {
      Draw();
      return result;
    }
  }
}

// --- FieldGroup --------------------------------------------------------------

void AddField(FieldGroup& group, Field* field) {
  if (group.count >= kFieldGroupCapacity) return;
  group.fields[group.count] = field;
  ++group.count;
}

void RunFields(FieldGroup& group) {
  if (group.count == 0) return;
  for (uint8_t i = 0; i < group.count; ++i) group.fields[i]->Draw();
  // A focus left out of range by the caller starts again at the first field.
  if (group.focus < 1 || group.focus > group.count) group.focus = 1;
  for (;;) {
    const EditResult r = group.fields[group.focus - 1]->Edit();
    if (r == EditNext && group.focus < group.count) ++group.focus;
    if (r == EditPrevious && group.focus >= 2) --group.focus;
    if (r == EditLeave) return;
  }
}
