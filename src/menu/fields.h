// Entry fields of the text-mode forms: a text field edited in place on the
// screen, a one-character check mark, and the group that passes the focus
// between them. Used by the voting form; each field reads the keyboard itself.
#pragma once

#include <array>
#include <cstdint>

#include "platform/counted_string.h"

// What ends a field's editing, and where the group sends the focus next.
enum EditResult : uint8_t {
  EditNext = 0,      // on to the next field
  EditPrevious = 1,  // back to the previous field
  EditLeave = 3,     // out of the group (no field ever returns 2)
};

// The base of both kinds. Its two virtual operations are Draw, then Edit.
// A field is always destroyed through its own kind, never through a Field
// pointer (the group does not own its fields), so the destructor stays
// protected and non-virtual.
class Field {
 public:
  Field(uint8_t column, uint8_t row) : column(column), row(row) {}
  // Draws the field and places the cursor in it.
  virtual void Draw() = 0;
  // Reads keys until the field is left; the result says where to go next.
  virtual EditResult Edit() = 0;

  uint8_t column = 0;  // 0..79, the field's first cell
  uint8_t row = 0;     // 0..24

 protected:
  ~Field() = default;
  Field(const Field&) = default;
  Field& operator=(const Field&) = default;
};

// A line of text edited in place. The caller's variable receives the text on
// every way out of Edit, Esc included.
class TextField final : public Field {
 public:
  TextField(uint8_t column, uint8_t row, uint8_t width, uint8_t text_attr, uint8_t fill_attr,
            char fill_char, platform::String255* target);
  void Draw() override;
  EditResult Edit() override;

  // Key actions (public so that they can be driven without a keyboard). Each
  // reports whether the text or the cursor changed.
  bool InsertChar(char c);
  bool DeleteBeforeCursor();  // Backspace
  bool DeleteAtCursor();      // Del
  bool DeleteToEnd();         // Ctrl+End
  bool DeleteToStart();       // Ctrl+Backspace
  bool WordLeft();            // Ctrl+Left
  bool WordRight();           // Ctrl+Right

  platform::String255* target = nullptr;  // the caller's variable
  platform::String255 text;               // being edited
  platform::String255 saved;              // where editing starts, and what it last ended with
  uint8_t cursor = 0;                     // characters left of the cursor, 0..length of text
  uint8_t textAttr = 0;
  uint8_t fillAttr = 0;
  uint8_t width = 1;                      // the field's cells and the text's greatest length
  char fillChar = ' ';                    // shown where the text does not reach
};

// A one-cell mark that any printable key toggles.
class CheckField final : public Field {
 public:
  CheckField(uint8_t column, uint8_t row, uint8_t attr, bool marked);
  void Draw() override;
  EditResult Edit() override;

  uint8_t attr = 0;
  platform::String255 onMark;   // the check mark of code page 437, FB hex
  platform::String255 offMark;  // a blank
  uint8_t marked = 0;  // 0 or 1
};

constexpr uint8_t kFieldGroupCapacity = 32;

// Up to 32 fields in focus order. Fields are numbered from 1, as `focus` and
// `count` count them; the group does not wrap at either end.
struct FieldGroup {
  std::array<Field*, kFieldGroupCapacity> fields{};  // fields[0] is field 1
  uint8_t focus = 1;
  uint8_t count = 0;
};

// Appends the field; the 33rd and later are dropped without a word.
void AddField(FieldGroup& group, Field* field);
// Draws every field, then edits the focused one and moves the focus by its
// result until a field returns EditLeave. The group keeps its focus.
void RunFields(FieldGroup& group);
