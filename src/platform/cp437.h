// Code page 437, the PC's character set, and its Unicode equivalents: for
// textshots, the terminal front end and the art sources that are written in
// UTF-8 and stored in the program as code page 437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437ToUnicode(uint8_t ch);  // 00 gives U+0000
std::optional<uint8_t> UnicodeToCp437(char32_t cp);
// Appends the UTF-8 form of a Unicode code point.
void AppendUtf8(std::string& out, char32_t cp);
// Appends the UTF-8 form of a code page 437 byte (NUL shown as a blank).
void AppendCp437AsUtf8(std::string& out, uint8_t ch);
// One step of decoding UTF-8 at a byte position: a whole character, bytes
// that are no character (the caller skips one byte and goes on), or the
// start of a character that the text ends in the middle of.
struct Utf8Step {
  enum Status { kChar, kMalformed, kIncomplete } status = kMalformed;
  char32_t cp = 0;
  size_t length = 1;  // bytes of the character (kChar) or the bytes seen so far (kIncomplete)
};
// Well-formed means the shortest form of a code point up to U+10FFFF that is
// not a surrogate.
Utf8Step DecodeUtf8(std::string_view text, size_t pos);
bool IsValidUtf8(std::string_view text);
// Converts UTF-8 text to code page 437 bytes; characters without a place in
// the code page, and each byte that is no character, become '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace platform
