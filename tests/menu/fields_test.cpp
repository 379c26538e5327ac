// Entry fields driven by real key presses through DOS function 07h: the text
// field's editing keys, the check mark, and the group's focus loop.
#include "menu/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "menu/fields_harness.h"
#include "platform/keyboard.h"

using platform::String255;

namespace {

// --- TextField editing keys ------------------------------------------------

struct EditCase {
  const char* name;
  const char* start;  // the caller's variable when the field is built
  uint8_t width;
  const char* script;  // keys; the last one ends the editing
  const char* text;    // the field's text afterwards
  int cursor;          // and its cursor
  EditResult result;
};

// Editing starts with the cursor after the last character.
const EditCase kEditCases[] = {
    {"full_field_end_takes_nothing", "ABCDEFGH", 8, "type X\nkey Esc", "ABCDEFGH", 8, EditLeave},
    {"full_field_inside_pushes_last_out", "ABCDEFGH", 8, "key Home Right Right Right\ntype X\nkey Esc",
     "ABCXDEFG", 4, EditLeave},
    {"insert_inside_short_text", "ABD", 8, "key Left\ntype C\nkey Esc", "ABCD", 3, EditLeave},
    {"append_to_short_text", "AB", 8, "type CD\nkey Esc", "ABCD", 4, EditLeave},
    {"blank_is_a_character", "AB", 8, "key Space Esc", "AB ", 3, EditLeave},
    {"backspace_at_start_changes_nothing", "ABC", 8, "key Home Backspace Esc", "ABC", 0, EditLeave},
    {"backspace_inside", "ABC", 8, "key Left Backspace Esc", "AC", 1, EditLeave},
    {"del_at_end_changes_nothing", "ABC", 8, "key Del Esc", "ABC", 3, EditLeave},
    {"del_inside", "ABC", 8, "key Home Del Esc", "BC", 0, EditLeave},
    {"left_stops_at_start", "AB", 8, "key Left Left Left Esc", "AB", 0, EditLeave},
    {"right_stops_at_end", "AB", 8, "key Home Right Right Right Esc", "AB", 2, EditLeave},
    {"home_then_end", "ABC", 8, "key Home End Esc", "ABC", 3, EditLeave},
    {"ctrl_right_to_next_word", "AB CD", 8, "key Home Ctrl+Right Esc", "AB CD", 3, EditLeave},
    {"ctrl_right_twice_to_end", "AB CD", 8, "key Home Ctrl+Right Ctrl+Right Esc", "AB CD", 5, EditLeave},
    {"ctrl_right_at_end_stays", "AB CD", 8, "key Ctrl+Right Esc", "AB CD", 5, EditLeave},
    {"ctrl_left_to_word_start", "AB CD", 8, "key Ctrl+Left Esc", "AB CD", 3, EditLeave},
    {"ctrl_left_twice_to_start", "AB CD", 8, "key Ctrl+Left Ctrl+Left Esc", "AB CD", 0, EditLeave},
    {"ctrl_left_at_start_stays", "AB CD", 8, "key Home Ctrl+Left Esc", "AB CD", 0, EditLeave},
    {"ctrl_backspace_deletes_left_part", "AB CD", 8, "key Home Right Right Ctrl+Backspace Esc", " CD", 0,
     EditLeave},
    {"ctrl_end_deletes_to_end", "AB CD", 8, "key Home Right Right Ctrl+End Esc", "AB", 2, EditLeave},
    {"ctrl_end_at_end_changes_nothing", "AB CD", 8, "key Ctrl+End Esc", "AB CD", 5, EditLeave},
    {"unknown_keys_ignored", "AB", 8, "key F1 Tab PgUp F9 Esc", "AB", 2, EditLeave},
    {"up_goes_back", "AB", 8, "key Up", "AB", 2, EditPrevious},
    {"down_goes_on", "AB", 8, "key Down", "AB", 2, EditNext},
    {"enter_goes_on", "AB", 8, "key Enter", "AB", 2, EditNext},
    {"cut_start_text", "ABCDEFGHIJ", 4, "key Esc", "ABCD", 4, EditLeave},
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class TextFieldEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(TextFieldEdit, KeysGiveTextCursorAndResult) {
  const EditCase& c = GetParam();
  ScriptedMachine machine(c.script);
  String255 target(c.start);
  TextField field(10, 5, c.width, 0x1E, 0x07, '_', &target);
  const EditResult result = field.Edit();
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(field.text.str(), c.text);
  EXPECT_EQ(field.cursor, c.cursor);
  // Every way out stores the text back, Esc included.
  EXPECT_EQ(target.str(), c.text);
  EXPECT_EQ(field.saved.str(), c.text);
  EXPECT_TRUE(machine.host->ScriptUsedUp());
  // The screen and the hardware cursor show the same state.
  for (int i = 0; i < c.width; ++i) {
    const bool in_text = i < int(std::string(c.text).size());
    EXPECT_EQ(CellChar(10 + i, 5), in_text ? uint8_t(c.text[i]) : uint8_t('_')) << "cell " << i;
    EXPECT_EQ(CellAttr(10 + i, 5), in_text ? 0x1E : 0x07) << "cell " << i;
  }
  const CursorState cursor = ReadCursor();
  EXPECT_EQ(cursor.column, 10 + c.cursor);
  EXPECT_EQ(cursor.row, 5);
}

INSTANTIATE_TEST_SUITE_P(Keys, TextFieldEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextField, DeletingEverythingShowsOnlyFillAndCursorInFirstCell) {
  ScriptedMachine machine("key Backspace Backspace Backspace Esc");
  String255 target("ABC");
  TextField field(20, 7, 6, 0x0F, 0x04, '.', &target);
  const uint8_t beyond = CellChar(26, 7);
  EXPECT_EQ(field.Edit(), EditLeave);
  EXPECT_EQ(target.str(), "");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(CellChar(20 + i, 7), '.');
    EXPECT_EQ(CellAttr(20 + i, 7), 0x04);
  }
  // The field draws nothing past its width.
  EXPECT_EQ(CellChar(26, 7), beyond);
  EXPECT_EQ(ReadCursor().column, 20);
}

TEST(TextField, SecondEditStartsFromTheLastText) {
  ScriptedMachine machine("type X\nkey Enter\nkey Backspace Backspace Up");
  String255 target("AB");
  TextField field(0, 0, 8, 0x07, 0x07, ' ', &target);
  EXPECT_EQ(field.Edit(), EditNext);
  EXPECT_EQ(target.str(), "ABX");
  // The caller changing its variable between edits does not reach the field.
  target = "QQQ";
  EXPECT_EQ(field.Edit(), EditPrevious);
  EXPECT_EQ(target.str(), "A");
}

TEST(TextField, ConstructorCopiesTheVariableWithoutCutting) {
  ScriptedMachine machine;
  String255 target("ABCDEFGHIJ");
  TextField field(3, 4, 4, 0x07, 0x07, ' ', &target);
  EXPECT_EQ(field.text.str(), "ABCDEFGHIJ");
  EXPECT_EQ(field.saved.str(), "ABCDEFGHIJ");
  EXPECT_EQ(field.cursor, 0);
}

TEST(TextField, InsertIntoAFullWidestFieldKeepsWidth) {
  // A field as wide as the screen row: pushing out still holds the limit.
  ScriptedMachine machine("key Home\ntype Z\nkey Esc");
  String255 target(std::string(80, 'a'));
  TextField field(0, 2, 80, 0x07, 0x07, ' ', &target);
  platform::TextMemory()[3 * 160] = 0x01;
  field.Edit();
  EXPECT_EQ(target.str(), "Z" + std::string(79, 'a'));
  EXPECT_EQ(CellChar(0, 3), 0x01);  // nothing spilled into the next row
}

// --- CheckField --------------------------------------------------------------

TEST(CheckField, EveryPrintableKeyTogglesTheMark) {
  // Blank, letters, digits, punctuation and code page 437 graphics each
  // toggle; Tab, Backspace and keys without a character do not.
  std::string script = "key Space\ntype x7!\xC3\x87\xE2\x96\x88~\nkey Tab Backspace F1 Home Ctrl+End Del\nkey Esc";
  ScriptedMachine machine(script);
  CheckField mark(37, 2, 0x0B, false);
  EXPECT_EQ(mark.Edit(), EditLeave);
  // Seven toggles: marked.
  EXPECT_EQ(mark.marked, 1);
  EXPECT_EQ(CellChar(37, 2), 0xFB);
  EXPECT_EQ(CellAttr(37, 2), 0x0B);
}

TEST(CheckField, DrawShowsBlankWhenUnmarkedAndPlacesCursor) {
  ScriptedMachine machine;
  platform::TextMemory()[2 * 160 + 37 * 2] = 0;
  CheckField mark(37, 2, 0x0B, false);
  mark.Draw();
  EXPECT_EQ(CellChar(37, 2), ' ');
  EXPECT_EQ(CellAttr(37, 2), 0x0B);
  EXPECT_EQ(ReadCursor().column, 37);
  EXPECT_EQ(ReadCursor().row, 2);
  CheckField on(4, 20, 0x0B, true);
  EXPECT_EQ(on.onMark.str(), "\xFB");
  EXPECT_EQ(on.offMark.str(), " ");
  on.Draw();
  EXPECT_EQ(CellChar(4, 20), 0xFB);
}

struct CheckResultCase {
  const char* key;
  EditResult result;
};

TEST(CheckField, KeysThatEndEditing) {
  const CheckResultCase cases[] = {
      {"Up", EditPrevious}, {"Down", EditNext}, {"Esc", EditLeave}, {"Enter", EditPrevious}};
  for (const auto& c : cases) {
    ScriptedMachine machine(std::string("key ") + c.key);
    CheckField mark(1, 1, 0x0B, true);
    EXPECT_EQ(mark.Edit(), c.result) << c.key;
    EXPECT_EQ(mark.marked, 1) << c.key;
  }
}

// --- FieldGroup ----------------------------------------------------------------

// A column of check fields at rows 1..n, column 10.
struct MarkColumn {
  explicit MarkColumn(int n) {
    for (int i = 0; i < n; ++i) {
      marks.push_back(std::make_unique<CheckField>(10, uint8_t(1 + i), 0x0B, false));
      AddField(group, marks.back().get());
    }
  }
  FieldGroup group;
  std::vector<std::unique_ptr<CheckField>> marks;
};

TEST(FieldGroup, NewGroupIsEmptyWithFocusOnFirst) {
  FieldGroup group;
  EXPECT_EQ(group.count, 0);
  EXPECT_EQ(group.focus, 1);
}

TEST(FieldGroup, ThirtyThirdFieldIsDropped) {
  ScriptedMachine machine;
  MarkColumn column(32);
  CheckField extra(50, 1, 0x0B, false);
  AddField(column.group, &extra);
  EXPECT_EQ(column.group.count, 32);
  EXPECT_EQ(column.group.fields[31], column.marks[31].get());
  for (Field* f : column.group.fields) EXPECT_NE(f, &extra);
}

TEST(FieldGroup, EmptyGroupReturnsAtOnceWithoutReadingKeys) {
  ScriptedMachine machine("key Esc");
  // Let the host put the key into the BIOS queue first.
  platform::SleepFor(platform::kNsPerMs);
  ASSERT_TRUE(platform::KeyboardHasKey());
  FieldGroup group;
  RunFields(group);
  EXPECT_TRUE(platform::KeyboardHasKey());
  EXPECT_EQ(group.focus, 1);
}

TEST(FieldGroup, DrawsEveryFieldFirst) {
  ScriptedMachine machine("key Esc");
  for (int row = 1; row <= 3; ++row) platform::TextMemory()[size_t(row * 160 + 20)] = 'Z';
  MarkColumn column(3);
  RunFields(column.group);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(CellChar(10, row), ' ') << row;
}

struct FocusCase {
  const char* name;
  const char* script;  // ends with Esc
  int focus;           // afterwards
  std::vector<int> marked;  // rows (= field numbers) that end marked
};

const FocusCase kFocusCases[] = {
    {"down_past_last_stays_on_last",
     "key Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down\ntype x\nkey Esc", 15,
     {15}},
    {"up_on_first_stays_on_first", "key Up Up\ntype x\nkey Esc", 1, {1}},
    {"enter_on_check_field_goes_back", "key Down Down Down Enter\ntype x\nkey Esc", 3, {3}},
    {"marks_on_several_fields", "type x\nkey Down Down\ntype y\nkey Down Up\ntype z\nkey Esc", 3, {1}},
    {"esc_keeps_focus", "key Down Down Down Down Esc", 5, {}},
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FieldGroupFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FieldGroupFocus, FocusAndMarks) {
  const FocusCase& c = GetParam();
  ScriptedMachine machine(c.script);
  MarkColumn column(15);
  RunFields(column.group);
  EXPECT_EQ(column.group.focus, c.focus);
  for (int i = 1; i <= 15; ++i) {
    const bool want = std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end();
    EXPECT_EQ(column.marks[size_t(i - 1)]->marked, want ? 1 : 0) << "field " << i;
    EXPECT_EQ(CellChar(10, i), want ? 0xFB : ' ') << "field " << i;
  }
  EXPECT_TRUE(machine.host->ScriptUsedUp());
}

INSTANTIATE_TEST_SUITE_P(Group, FieldGroupFocus, ::testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldGroup, MixedKindsPassFocusByTheirResults) {
  // Enter in a text field moves on; Enter in a check field moves back.
  ScriptedMachine machine("type x\nkey Enter\ntype Y\nkey Enter Enter\ntype z\nkey Esc");
  String255 name("N");
  CheckField first(0, 1, 0x0B, false);
  TextField text(0, 2, 8, 0x07, 0x07, '_', &name);
  CheckField last(0, 3, 0x0B, false);
  FieldGroup group;
  AddField(group, &first);
  AddField(group, &text);
  AddField(group, &last);
  RunFields(group);
  // x marks field 1, Enter goes back (stays on 1); Y toggles it off again;
  // Enter stays; Enter stays; z marks it once more.
  EXPECT_EQ(first.marked, 1);
  EXPECT_EQ(name.str(), "N");
  EXPECT_EQ(group.focus, 1);
}

TEST(FieldGroup, TextFieldEnterMovesOn) {
  ScriptedMachine machine("type A\nkey Enter\ntype x\nkey Esc");
  String255 name("");
  TextField text(0, 2, 8, 0x07, 0x07, '_', &name);
  CheckField mark(0, 3, 0x0B, false);
  FieldGroup group;
  AddField(group, &text);
  AddField(group, &mark);
  RunFields(group);
  EXPECT_EQ(name.str(), "A");
  EXPECT_EQ(mark.marked, 1);
  EXPECT_EQ(group.focus, 2);
}

}  // namespace
