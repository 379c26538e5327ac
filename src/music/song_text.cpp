// Song text compiler and decompiler (the format is described in song_text.h).
// Used by `vlm song` and by the build, which compiles content/songs/*.song.
#include "music/song_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "music/song_format.h"

namespace song {
namespace {

// Instrument names live in the 496 bytes the player never reads: 31 names of
// 16 bytes, zero padded, instrument k at 470 + 16 (k - 1).
constexpr size_t kNameBytes = 16;
// Instrument 1's name sits at 470 and instrument 31's at 470 + 16 × 30 = 950. The assert ties the
// 31 names to exactly the 496 bytes the player does not read.
constexpr size_t NameOffset(int k) { return kUnusedOffset + kNameBytes * size_t(k - 1); }
static_assert(kNameBytes * kInstrumentCount == kUnusedBytes);

// Track numbers are single bytes in the pattern table, so 255 is the highest a pattern can name.
// Track 255 ends at 2190 + 255 × 192 = 51150 bytes, inside kMaxImageBytes.
constexpr int kMaxTrackNumber = 255;
// Larger images cannot be loaded anyway; the bound keeps `size` and `data`
// from asking for absurd allocations.
constexpr size_t kMaxImageBytes = 65536;

// Indexed by (note − 1) % 12, so index 0 is C. The dash marks a natural, which keeps every note
// name at three characters once the octave digit is added.
constexpr const char* kSemitones[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

// The quoted flag keeps a string such as "12" apart from the number 12 and from keywords: Number
// refuses quoted tokens, and so does the statement dispatch.
struct Token {
  std::string text;
  bool quoted = false;
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// Only the low byte is printed, always as two uppercase digits, so a buffer of four holds the
// digits and the terminator.
std::string Hex2(unsigned v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

// Splits one line into tokens; a quoted string is one token with its escapes
// resolved. Returns an error text or empty.
std::string Tokenize(std::string_view s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // A semicolon outside a string ends the line as a comment. Inside a string it is kept, because
    // the string loop below consumes it first.
    if (c == ';') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '"') {
      Token t;
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text.push_back(d);
          continue;
        }
        if (i >= s.size()) return "unfinished escape in string";
        char e = s[i++];
        if (e == '"' || e == '\\') {
          t.text.push_back(e);
        } else if (e == 'x') {
          if (i + 2 > s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
              !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
            return "\\x in a string needs two hex digits";
          t.text.push_back(char(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
          i += 2;
        } else {
          return std::string("unknown escape \\") + e + " in string (use \\\" \\\\ or \\xHH)";
        }
      }
      if (!closed) return "string is not closed with \"";
      out.push_back(std::move(t));
      continue;
    }
    // An unquoted word ends at whitespace, a semicolon or a quote. So ab"cd" yields the word ab
    // and then the string cd.
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != ';' && s[j] != '"') ++j;
    out.push_back({std::string(s.substr(i, j - i)), false});
    i = j;
  }
  return {};
}

// Trailing zeros are dropped because the compiler zero-pads names and the header. Zeros before the
// last non-zero byte are kept and written as \x00.
std::string EscapeString(std::span<const uint8_t> bytes) {
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;  // zero padding is implied
  std::string s = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (b == '"' || b == '\\') {
      s.push_back('\\');
      s.push_back(char(b));
    } else if (b >= 0x20 && b < 0x7F) {
      s.push_back(char(b));
    } else {
      s += "\\x" + Hex2(b);
    }
  }
  s.push_back('"');
  return s;
}

// At most nine digits, so the value fits in a long. from_chars would read "-5" as −5, so a leading
// sign is refused explicitly. Trailing characters leave p short of the end and are refused too.
std::optional<long> ParseDecimal(std::string_view t) {
  if (t.empty() || t.size() > 9) return std::nullopt;
  long v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || t[0] == '-' || t[0] == '+') return std::nullopt;
  return v;
}

// At most eight characters, and every one is checked as a hex digit first. A sign or a 0x prefix
// is therefore refused, and from_chars reads the whole token.
std::optional<long> ParseHex(std::string_view t) {
  if (t.empty() || t.size() > 8) return std::nullopt;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  long v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v, 16);
  return v;
}

// Formats a sequence step's note value: relative, a note name, or raw.
std::string NoteValueText(uint8_t v) {
  // Mirrors NoteValue in the compiler. 0..100 print as +N. 101..195 print as the note v − 99, so
  // 148 prints as C-4. 196..255 print as =N, so they compile back to the same byte.
  if (v <= 100) return "+" + std::to_string(v);
  if (v - kSeqAbsoluteNoteBase <= kMaxNote) return SongNoteName(v - kSeqAbsoluteNoteBase);
  return "=" + std::to_string(v);
}

// One Compiler serves one Run: SongTextCompile makes a fresh one for each text, so the image and
// the bookkeeping below never carry over between texts.
class Compiler {
 public:
  SongTextResult Run(std::string_view text) {
    // The image starts as the zeroed tables. Track blocks and data runs only grow it, and only a
    // size statement can shrink it.
    image_.assign(kTracksOffset, 0);
    int number = 0;
    size_t pos = 0;
    // Using <= lets a text without a final newline still yield its last line. A text ending in a
    // newline yields one extra empty line, which has no tokens and is skipped.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(pos, end - pos);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      ++number;
      Line line;
      line.number = number;
      std::string err = Tokenize(raw, line.tokens);
      // A tokenizing error drops the whole line: no statement runs, so an unclosed string inside a
      // block neither ends nor changes that block.
      if (!err.empty()) {
        Error(number, err);
      } else if (!line.tokens.empty()) {
        Statement(line);
      }
      pos = end + 1;
    }
    // A block still open at the end of the text is reported against the last line number counted.
    if (block_ != kNone) Error(number, "'end' missing for " + block_name_ + " opened at line " + std::to_string(block_line_));
    // Finish runs even after errors, so its warnings still appear. The image is handed back only
    // when there are no errors.
    Finish();
    SongTextResult r;
    r.errors = std::move(errors_);
    r.warnings = std::move(warnings_);
    r.ok = r.errors.empty();
    if (r.ok) r.image = std::move(image_);
    return r;
  }

 private:
  enum Block { kNone, kInstrument, kSequence, kTrack };

  void Error(int line, const std::string& what) { errors_.push_back("line " + std::to_string(line) + ": " + what); }
  void Warning(int line, const std::string& what) {
    warnings_.push_back(line > 0 ? "line " + std::to_string(line) + ": " + what : what);
  }

  // A decimal number in lo..hi, or an error naming what it is.
  std::optional<long> Number(const Line& l, size_t i, long lo, long hi, const std::string& what) {
    // Quoted tokens are refused even when they hold digits. An out-of-range value names both the
    // value and the range: speed 40 gives "speed 40 is out of range 0..31".
    if (i >= l.tokens.size()) {
      Error(l.number, what + " is missing");
      return std::nullopt;
    }
    const Token& t = l.tokens[i];
    auto v = t.quoted ? std::nullopt : ParseDecimal(t.text);
    if (!v) {
      Error(l.number, what + " must be a number, not '" + t.text + "'");
      return std::nullopt;
    }
    if (*v < lo || *v > hi) {
      Error(l.number, what + " " + std::to_string(*v) + " is out of range " + std::to_string(lo) + ".." +
                          std::to_string(hi));
      return std::nullopt;
    }
    return v;
  }

  bool ExpectCount(const Line& l, size_t n, const char* form) {
    // n counts the keyword too, so "length 5" is two words.
    if (l.tokens.size() == n) return true;
    Error(l.number, std::string(l.tokens.size() < n ? "too few" : "too many") + " words; expected: " + form);
    return false;
  }

  bool Once(bool& seen, const Line& l, const char* what) {
    // The first occurrence wins; a repeat is reported and its value ignored.
    if (seen) {
      Error(l.number, std::string(what) + " is given twice");
      return false;
    }
    seen = true;
    return true;
  }

  void Statement(const Line& l) {
    const std::string& key = l.tokens[0].text;
    if (l.tokens[0].quoted) {
      Error(l.number, "a line starts with a keyword, not a string");
      return;
    }
    // Inside a block every line except end goes to the block's handler. A top-level keyword such
    // as order is therefore read there as a block line and reported by that handler.
    if (block_ != kNone) {
      if (key == "end") {
        ExpectCount(l, 1, "end");
        block_ = kNone;
        return;
      }
      if (block_ == kInstrument) return InstrumentLine(l);
      if (block_ == kSequence) return SequenceLine(l);
      return TrackLine(l);
    }
    if (key == "header") return Header(l);
    if (key == "speed" || key == "tempo") return Tempo(l);
    if (key == "channels") return Channels(l);
    if (key == "order") return Order(l);
    if (key == "length") {
      if (!Once(seen_length_, l, "length") || !ExpectCount(l, 2, "length N")) return;
      if (auto v = Number(l, 1, 0, 255, "song length")) length_ = int(*v);
      return;
    }
    if (key == "restart") {
      if (!Once(seen_restart_, l, "restart") || !ExpectCount(l, 2, "restart POSITION")) return;
      if (auto v = Number(l, 1, 0, 255, "restart position")) image_[kRestartOffset] = uint8_t(*v);
      return;
    }
    if (key == "instrument") return InstrumentStart(l);
    if (key == "sequence") return SequenceStart(l);
    if (key == "pattern") return Pattern(l);
    if (key == "track") return TrackStart(l);
    if (key == "data") return Data(l);
    if (key == "size") {
      if (!Once(seen_size_, l, "size") || !ExpectCount(l, 2, "size BYTES")) return;
      if (auto v = Number(l, 1, 0, long(kMaxImageBytes), "image size")) size_ = size_t(*v);
      return;
    }
    if (key == "end") {
      Error(l.number, "'end' without an open instrument, sequence or track");
      return;
    }
    Error(l.number, "unknown statement '" + key + "'");
  }

  void Header(const Line& l) {
    if (!Once(seen_header_, l, "header") || !ExpectCount(l, 2, "header \"TEXT\"")) return;
    const Token& t = l.tokens[1];
    if (!t.quoted) {
      Error(l.number, "header needs a quoted string");
      return;
    }
    if (t.text.size() > kHeaderBytes) {
      Error(l.number, "header is " + std::to_string(t.text.size()) + " bytes; at most 5 fit");
      return;
    }
    // Bytes beyond the given text stay zero from the image's initial fill.
    std::copy(t.text.begin(), t.text.end(), image_.begin() + kHeaderOffset);
  }

  void Tempo(const Line& l) {
    bool is_speed = l.tokens[0].text == "speed";
    if (!Once(seen_tempo_, l, "speed or tempo")) return;
    if (!ExpectCount(l, 2, is_speed ? "speed TICKS" : "tempo VALUE")) return;
    auto v = is_speed ? Number(l, 1, 0, 31, "speed") : Number(l, 1, 32, 255, "tempo");
    if (v) image_[kInitialTempoOffset] = uint8_t(*v);
  }

  void Channels(const Line& l) {
    if (!Once(seen_channels_, l, "channels")) return;
    uint16_t mask = 0;
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      auto c = Number(l, i, 0, kChannelCount - 1, "channel");
      if (!c) continue;
      // Channel numbers map to bits from the top: channels 0 and 8 give 0x8000 | 0x0080 = 0x8080,
      // stored low byte first as 80h, 80h. A channels line with no numbers stores mask 0, and
      // since it counts as seen, Finish keeps that mask instead of the default.
      if (mask & ChannelMaskBit(int(*c))) Error(l.number, "channel " + std::to_string(*c) + " is named twice");
      mask |= ChannelMaskBit(int(*c));
    }
    image_[kChannelMaskOffset] = uint8_t(mask);
    image_[kChannelMaskOffset + 1] = uint8_t(mask >> 8);
  }

  void Order(const Line& l) {
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      auto p = Number(l, i, 0, 255, "pattern number");
      if (!p) continue;
      // Order lines accumulate into one list. The 131st entry is refused and ends the handling of
      // that line.
      if (order_.size() >= size_t(kOrderListLength)) {
        Error(l.number, "the order list holds at most 130 positions");
        return;
      }
      // Patterns 64..255 are accepted so that any byte can be written; they only draw a warning.
      if (*p >= kPatternCount) Warning(l.number, "pattern " + std::to_string(*p) + " is above 63 and will not play");
      order_.push_back(uint8_t(*p));
    }
  }

  void Open(Block b, const Line& l, std::string name) {
    block_ = b;
    block_line_ = l.number;
    block_name_ = std::move(name);
  }

  void InstrumentStart(const Line& l) {
    // A malformed line still opens a block so that its end is matched. instrument_ 0 sends the
    // lines that follow into scratch_.
    if (l.tokens.size() < 2 || l.tokens.size() > 3) {
      Error(l.number, "expected: instrument NUMBER [\"NAME\"]");
      Open(kInstrument, l, "instrument");
      instrument_ = 0;
      return;
    }
    auto k = Number(l, 1, 1, kInstrumentCount, "instrument number");
    instrument_ = k ? int(*k) : 0;
    Open(kInstrument, l, "instrument " + (k ? std::to_string(*k) : std::string("?")));
    // The repeat flags for lines inside the block start over for each instrument.
    seen_mod_ = seen_car_ = seen_chan_ = seen_seq_ = seen_spare_ = false;
    if (!k) return;
    if (instrument_line_[instrument_]) {
      Error(l.number, "instrument " + std::to_string(instrument_) + " is already defined at line " +
                          std::to_string(instrument_line_[instrument_]));
      instrument_ = 0;
      return;
    }
    instrument_line_[instrument_] = l.number;
    if (l.tokens.size() == 3) {
      const Token& n = l.tokens[2];
      if (!n.quoted) {
        Error(l.number, "the instrument name must be a quoted string");
      } else if (n.text.size() > kNameBytes) {
        Error(l.number, "instrument name is " + std::to_string(n.text.size()) + " bytes; at most 16 fit");
      } else {
        std::copy(n.text.begin(), n.text.end(), image_.begin() + NameOffset(instrument_));
      }
    }
  }

  // With no valid instrument number, the block's lines are still checked, but they are written
  // into scratch_, which nothing copies into the image.
  uint8_t* Record() { return instrument_ ? image_.data() + InstrumentOffset(instrument_) : scratch_.data(); }

  void InstrumentLine(const Line& l) {
    const std::string& key = l.tokens[0].text;
    uint8_t* rec = Record();
    if (key == "modulator" || key == "carrier") {
      bool car = key == "carrier";
      if (!Once(car ? seen_car_ : seen_mod_, l, car ? "carrier" : "modulator")) return;
      Operator(l, rec, car ? 1 : 0);
      return;
    }
    if (key == "sequence") {
      if (!Once(seen_seq_, l, "sequence")) return;
      // Either two words, or exactly four with speed as the third: "sequence 10 speed 3" sets
      // record bytes 11 and 12 to 10 and 3.
      if (l.tokens.size() != 2 && !(l.tokens.size() == 4 && l.tokens[2].text == "speed")) {
        Error(l.number, "expected: sequence POSITION [speed TICKS]");
        return;
      }
      if (auto p = Number(l, 1, 0, 255, "sequence position")) rec[11] = uint8_t(*p);
      if (l.tokens.size() == 4)
        if (auto s = Number(l, 3, 0, 255, "sequence speed")) rec[12] = uint8_t(*s);
      return;
    }
    if (key == "spare") {
      if (!Once(seen_spare_, l, "spare") || !ExpectCount(l, 3, "spare BYTE13 BYTE14")) return;
      if (auto a = Number(l, 1, 0, 255, "spare byte")) rec[13] = uint8_t(*a);
      if (auto b = Number(l, 2, 0, 255, "spare byte")) rec[14] = uint8_t(*b);
      return;
    }
    if (key == "connection" || key == "feedback" || key == "outputs") {
      if (!Once(seen_chan_, l, "the connection line")) return;
      uint8_t b = 0;
      std::array<bool, 3> seen{};
      // The words are read as key-value pairs starting with the first word, because the line's
      // keyword is itself the first key. "connection additive feedback 3 outputs 2" gives 1 | 3 <<
      // 1 | 2 << 4 = 0x27.
      for (size_t i = 0; i < l.tokens.size(); i += 2) {
        const std::string& k = l.tokens[i].text;
        if (i + 1 >= l.tokens.size()) {
          Error(l.number, "'" + k + "' needs a value");
          break;
        }
        if (k == "connection") {
          const std::string& v = l.tokens[i + 1].text;
          if (seen[0]) Error(l.number, "connection is given twice");
          seen[0] = true;
          if (v == "additive") {
            b |= 1;
          } else if (v != "fm") {
            Error(l.number, "connection is fm or additive, not '" + v + "'");
          }
        } else if (k == "feedback") {
          if (seen[1]) Error(l.number, "feedback is given twice");
          seen[1] = true;
          if (auto v = Number(l, i + 1, 0, 7, "feedback")) b |= uint8_t(*v << 1);
        } else if (k == "outputs") {
          if (seen[2]) Error(l.number, "outputs is given twice");
          seen[2] = true;
          if (auto v = Number(l, i + 1, 0, 15, "outputs")) b |= uint8_t(*v << 4);
        } else {
          Error(l.number, "unknown field '" + k + "' (connection, feedback, outputs)");
        }
      }
      // The byte is built from this line alone, so any field the line leaves out ends up zero.
      rec[0] = b;
      return;
    }
    Error(l.number, "unknown instrument line '" + key + "' (connection, modulator, carrier, sequence, spare, end)");
  }

  // One operator's fields: bytes 1/2 (20h), 3/4 (60h), 5/6 (80h), 7/8 (E0h),
  // 9/10 (40h) of the record; `which` is 0 for the modulator, 1 the carrier.
  void Operator(const Line& l, uint8_t* rec, int which) {
    // All five bytes start at zero and each named field ORs its bits in. Fields the line leaves
    // out are therefore zero in the record, not kept from before.
    uint8_t character = 0, attack_decay = 0, sustain_release = 0, wave = 0, level = 0;
    struct Field {
      const char* name;
      long max;
      uint8_t* target;
      int shift;
    };
    const Field fields[] = {
        {"mult", 15, &character, 0},        {"level", 63, &level, 0},          {"ksl", 3, &level, 6},
        {"attack", 15, &attack_decay, 4},   {"decay", 15, &attack_decay, 0},   {"sustain", 15, &sustain_release, 4},
        {"release", 15, &sustain_release, 0}, {"wave", 255, &wave, 0},
    };
    // The four flags share the character byte with mult, in its top four bits.
    const std::pair<const char*, uint8_t> flags[] = {{"tremolo", 0x80}, {"vibrato", 0x40}, {"hold", 0x20}, {"ksr", 0x10}};
    // Bits 0-7 mark the numbered fields and bits 16-19 the flags, so a repeated word is reported;
    // its value is still ORed in.
    uint32_t seen = 0;
    for (size_t i = 1; i < l.tokens.size(); ++i) {
      const std::string& k = l.tokens[i].text;
      bool done = false;
      for (size_t f = 0; f < std::size(flags) && !done; ++f) {
        if (k != flags[f].first) continue;
        done = true;
        if (seen & (1u << (16 + f))) Error(l.number, k + " is given twice");
        seen |= 1u << (16 + f);
        character |= flags[f].second;
      }
      for (size_t f = 0; f < std::size(fields) && !done; ++f) {
        if (k != fields[f].name) continue;
        done = true;
        if (seen & (1u << f)) Error(l.number, k + " is given twice");
        seen |= 1u << f;
        // ++i consumes the value word, and with none left Number reports it missing. "level 63 ksl
        // 2" gives 63 | 2 << 6 = 0xBF.
        if (auto v = Number(l, ++i, 0, fields[f].max, k)) *fields[f].target |= uint8_t(*v << fields[f].shift);
      }
      if (!done)
        Error(l.number, "unknown operator field '" + k +
                            "' (mult level ksl attack decay sustain release wave tremolo vibrato hold ksr)");
    }
    // The modulator fills the odd bytes 1..9 and the carrier the even bytes 2..10, matching the
    // record layout.
    rec[1 + which] = character;
    rec[3 + which] = attack_decay;
    rec[5 + which] = sustain_release;
    rec[7 + which] = wave;
    rec[9 + which] = level;
  }

  void SequenceStart(const Line& l) {
    Open(kSequence, l, "sequence");
    // -1 means no valid position: the steps that follow are still checked but are written nowhere.
    seq_pos_ = -1;
    if (!ExpectCount(l, 2, "sequence POSITION")) return;
    if (auto p = Number(l, 1, 0, 255, "sequence position")) {
      seq_pos_ = int(*p);
      block_name_ = "sequence " + std::to_string(*p);
    }
  }

  // A sequence note value: +N (0..100, added to the row's note), a note name
  // (that note), =N (the raw byte).
  std::optional<uint8_t> NoteValue(const Line& l, size_t i) {
    if (i >= l.tokens.size()) {
      Error(l.number, "the note value is missing (+N, a note like C-4, or =N)");
      return std::nullopt;
    }
    const std::string& t = l.tokens[i].text;
    // +N (0..100) is stored as N and =N (0..255) as the raw byte. ParseDecimal refuses a second
    // sign after the prefix, so +-3 is an error.
    if (!l.tokens[i].quoted && !t.empty() && (t[0] == '+' || t[0] == '=')) {
      auto v = ParseDecimal(std::string_view(t).substr(1));
      long hi = t[0] == '+' ? 100 : 255;
      if (!v || *v > hi) {
        Error(l.number, "note value '" + t + "' must be " + (t[0] == '+' ? "+0..+100" : "=0..=255"));
        return std::nullopt;
      }
      return uint8_t(*v);
    }
    int n = l.tokens[i].quoted ? -1 : SongParseNoteName(t);
    if (n < 1 || n > kMaxNote) {
      Error(l.number, "'" + t + "' is not a note value (+N, a note C#0..B-7, or =N)");
      return std::nullopt;
    }
    // C-0 is note 1 and would be stored as 1 + 99 = 100, which reads back as the relative value
    // +100.
    if (n == 1) {
      Error(l.number, "C-0 cannot be set by a sequence (its value would mean +100); the lowest is C#0");
      return std::nullopt;
    }
    // C-4 is note 49 and is stored as 49 + 99 = 148.
    return uint8_t(n + kSeqAbsoluteNoteBase);
  }

  void SequenceLine(const Line& l) {
    const std::string& key = l.tokens[0].text;
    std::optional<uint8_t> cmd, value;
    if (key == "note") {
      if (!ExpectCount(l, 2, "note VALUE")) return;
      cmd = 0;
      value = NoteValue(l, 1);
    } else if (key == "wave") {
      if (!ExpectCount(l, 4, "wave MODULATOR CARRIER VALUE (a waveform or -)")) return;
      // A waveform is stored plus one so that 0 can mean "leave unchanged", written as -.
      auto wave = [&](size_t i, long max, const char* what) -> std::optional<int> {
        if (l.tokens[i].text == "-") return 0;
        auto v = Number(l, i, 0, max, what);
        if (!v) return std::nullopt;
        return int(*v) + 1;
      };
      auto m = wave(1, 8, "modulator waveform");
      auto c = wave(2, 3, "carrier waveform");
      value = NoteValue(l, 3);
      if (m && c) {
        // The carrier goes in the tens digit and the modulator in the units: modulator 2 with
        // carrier 1 gives 2 × 10 + 3 = 23. A value above 44 comes only from carrier 3 (tens digit
        // 4) with a modulator above 3.
        int v = *c * 10 + *m;
        if (v > 44) {
          Error(l.number, "with carrier waveform 3 the modulator waveform can be at most 3");
        } else {
          cmd = uint8_t(v);
        }
      }
    } else if (key == "volume" || key == "retrigger") {
      if (!ExpectCount(l, 2, key == "volume" ? "volume VALUE" : "retrigger VALUE")) return;
      cmd = key == "volume" ? kSeqSetVolume : kSeqSetVolumeKeyOn;
      if (auto v = Number(l, 1, 0, 255, "volume")) value = uint8_t(*v);
    } else if (key == "keyoff") {
      if (!ExpectCount(l, 2, "keyoff VALUE")) return;
      cmd = kSeqKeyOff;
      value = NoteValue(l, 1);
    } else if (key == "jump") {
      if (!ExpectCount(l, 2, "jump POSITION")) return;
      cmd = kSeqJump;
      if (auto v = Number(l, 1, 0, 255, "jump position")) value = uint8_t(*v);
    } else if (key == "stop") {
      if (!ExpectCount(l, 1, "stop")) return;
      cmd = kSeqEnd;
      value = 0;
    } else if (key == "step") {
      if (!ExpectCount(l, 3, "step COMMAND VALUE")) return;
      auto c = Number(l, 1, 0, 255, "command");
      auto v = Number(l, 2, 0, 255, "value");
      if (c) cmd = uint8_t(*c);
      if (v) value = uint8_t(*v);
    } else {
      Error(l.number, "unknown sequence step '" + key + "' (note wave volume retrigger keyoff jump stop step end)");
      return;
    }
    // Placement comes after parsing so that a step with errors still takes its position and later
    // steps keep theirs.
    if (seq_pos_ < 0) return;
    // After position 255 is filled the counter reads 256. The next step is refused, and nothing
    // more of the block is placed.
    if (seq_pos_ > 255) {
      Error(l.number, "the sequence runs past position 255");
      seq_pos_ = -1;
      return;
    }
    // A position counts as used even when its step had errors. The step's two bytes are written
    // only when both the command and the value parsed.
    if (seq_line_[seq_pos_]) {
      Error(l.number, "sequence position " + std::to_string(seq_pos_) + " is already used at line " +
                          std::to_string(seq_line_[seq_pos_]));
    } else {
      seq_line_[seq_pos_] = l.number;
      if (cmd && value) {
        image_[kSequenceCommandsOffset + size_t(seq_pos_)] = *cmd;
        image_[kSequenceNotesOffset + size_t(seq_pos_)] = *value;
      }
    }
    ++seq_pos_;
  }

  void Pattern(const Line& l) {
    // A repeated pattern number still has its nine track numbers checked, but p stays -1, so
    // nothing is written.
    if (!ExpectCount(l, 11, "pattern NUMBER and nine track numbers")) return;
    int p = -1;
    if (auto v = Number(l, 1, 0, kPatternCount - 1, "pattern number")) {
      if (pattern_line_[*v]) {
        Error(l.number, "pattern " + std::to_string(*v) + " is already defined at line " +
                            std::to_string(pattern_line_[*v]));
      } else {
        p = int(*v);
        pattern_line_[p] = l.number;
      }
    }
    for (int c = 0; c < kChannelCount; ++c) {
      auto t = Number(l, size_t(2 + c), 0, kMaxTrackNumber, "track number");
      // Track 0 leaves the entry empty. A number beyond the tracks the image holds draws only a
      // warning, in Finish.
      if (t && p >= 0) image_[PatternEntryOffset(p, c)] = uint8_t(*t);
    }
  }

  void TrackStart(const Line& l) {
    Open(kTrack, l, "track");
    track_ = 0;
    last_row_ = -1;
    if (!ExpectCount(l, 2, "track NUMBER")) return;
    auto t = Number(l, 1, 1, kMaxTrackNumber, "track number");
    if (!t) return;
    block_name_ = "track " + std::to_string(*t);
    if (track_line_[*t]) {
      Error(l.number, "track " + std::to_string(*t) + " is already defined at line " + std::to_string(track_line_[*t]));
      return;
    }
    track_line_[*t] = l.number;
    track_ = int(*t);
    // The image grows, zero filled, to hold tracks 1 up to this one. Defining only track 3 makes
    // it 2766 bytes, with tracks 1 and 2 left as empty rows.
    if (image_.size() < ImageBytes(track_)) image_.resize(ImageBytes(track_), 0);
  }

  void TrackLine(const Line& l) {
    // Rows that are not written stay zero, which decodes as no note, no instrument and no effect.
    if (l.tokens.size() != 4) {
      Error(l.number, "a row is: ROW NOTE INSTRUMENT EFFECT, e.g. 00 C-4 01 ... or 08 --- .. A05");
      return;
    }
    auto row = Number(l, 0, 0, kTrackRows - 1, "row");
    TrackRow r;
    bool ok = row.has_value();
    if (row) {
      // last_row_ starts at -1 for each track, so row numbers must strictly rise; a repeated row
      // number is refused.
      if (*row <= last_row_) {
        Error(l.number, "row " + std::to_string(*row) + " comes after row " + std::to_string(last_row_) +
                            "; rows go in rising order");
        ok = false;
      } else {
        last_row_ = int(*row);
      }
    }
    const std::string& note = l.tokens[1].text;
    if (note != "---") {
      // SongParseNoteName also takes N97..N127, which fit the row's 7-bit note field.
      int n = SongParseNoteName(note);
      if (n < 1) {
        Error(l.number, "'" + note + "' is not a note (C-0..B-7, C#4, N97..N127, or ---)");
        ok = false;
      } else {
        r.note = uint8_t(n);
      }
    }
    const std::string& ins = l.tokens[2].text;
    if (ins != "..") {
      // 00 is accepted and gives the same instrument 0 as "..".
      auto k = Number(l, 2, 0, kInstrumentCount, "instrument");
      if (k) {
        r.instrument = uint8_t(*k);
      } else {
        ok = false;
      }
    }
    const std::string& fx = l.tokens[3].text;
    if (fx != "...") {
      // Three hex digits: the first is the effect and the last two the parameter, so A05 gives
      // effect 10 and parameter 5.
      auto v = fx.size() == 3 ? ParseHex(fx) : std::nullopt;
      if (!v) {
        Error(l.number, "effect '" + fx + "' must be three hex digits (effect, parameter: A05, F06) or ...");
        ok = false;
      } else {
        r.effect = uint8_t(*v >> 8);
        r.parameter = uint8_t(*v);
      }
    }
    // A row is written only when every field parsed and the track is valid, so an error never
    // leaves half a row behind.
    if (!ok || track_ == 0) return;
    auto bytes = EncodeTrackRow(r);
    std::copy(bytes.begin(), bytes.end(), image_.begin() + TrackRowOffset(track_, int(*row)));
  }

  void Data(const Line& l) {
    if (l.tokens.size() < 3) {
      Error(l.number, "expected: data OFFSET HEXBYTE...");
      return;
    }
    // An offset error is reported, but the bytes are still checked before the line is dropped.
    auto off = Number(l, 1, 0, long(kMaxImageBytes) - 1, "data offset");
    std::vector<uint8_t> bytes;
    for (size_t i = 2; i < l.tokens.size(); ++i) {
      const std::string& t = l.tokens[i].text;
      auto v = t.size() == 2 ? ParseHex(t) : std::nullopt;
      if (!v || l.tokens[i].quoted) {
        Error(l.number, "data byte '" + t + "' must be two hex digits");
        return;
      }
      bytes.push_back(uint8_t(*v));
    }
    if (!off) return;
    if (size_t(*off) + bytes.size() > kMaxImageBytes) {
      Error(l.number, "data runs past the largest image");
      return;
    }
    // Runs are kept and applied only in Finish, after every statement. They therefore override
    // statement results wherever they appear in the text, and later runs override earlier ones.
    data_.push_back({size_t(*off), std::move(bytes)});
  }

  void Finish() {
    std::copy(order_.begin(), order_.end(), image_.begin() + kOrderListOffset);
    // Without a length statement, the song plays every order entry given.
    image_[kSongLengthOffset] = uint8_t(seen_length_ ? length_ : int(order_.size()));
    // Speed 6 is used when neither speed nor tempo was given.
    if (!seen_tempo_) image_[kInitialTempoOffset] = 6;
    if (!seen_channels_) {
      image_[kChannelMaskOffset] = 0x80;  // all nine channels: bits 15..7
      image_[kChannelMaskOffset + 1] = 0xFF;
    }
    for (auto& d : data_) {
      if (image_.size() < d.offset + d.bytes.size()) image_.resize(d.offset + d.bytes.size(), 0);
      std::copy(d.bytes.begin(), d.bytes.end(), image_.begin() + d.offset);
    }
    // size is applied after the data runs, so it can cut a run off or pad the image with zeros.
    // Below 2190 bytes the checks that follow are skipped, because they read the tables.
    if (seen_size_) image_.resize(size_, 0);
    // What will not play as written.
    if (image_.size() < kTracksOffset) return;
    int len = image_[kSongLengthOffset];
    // Checks the played positions, and position 0 even when the length is 0. Patterns above 63 are
    // skipped because the pattern table has no entry for them.
    for (int pos = 0; pos < std::min(std::max(len, 1), kOrderListLength); ++pos) {
      int p = image_[kOrderListOffset + size_t(pos)];
      if (p >= kPatternCount) continue;
      for (int c = 0; c < kChannelCount; ++c) {
        int t = image_[PatternEntryOffset(p, c)];
        // When the pattern table was filled by a data line, pattern_line_ is 0 and the warning
        // carries no line prefix.
        if (t != 0 && ImageBytes(t) > image_.size())
          Warning(pattern_line_[p], "pattern " + std::to_string(p) + " channel " + std::to_string(c) +
                                         " names track " + std::to_string(t) + ", which is not in the song");
      }
    }
    for (int k = 1; k <= kInstrumentCount; ++k) {
      int start = image_[InstrumentOffset(k) + 11];
      // seq_line_ marks only positions placed by sequence blocks, so a start whose step was
      // written only by a data line is still reported.
      if (instrument_line_[k] && start != 0 && !seq_line_[start])
        Warning(instrument_line_[k], "instrument " + std::to_string(k) + " starts its sequence at position " +
                                         std::to_string(start) + ", where no sequence step is written");
    }
    // Only tracks defined by a track block and present in the image are checked. Each gets at most
    // one warning, at its first row that names an undefined instrument.
    for (int t = 1; t <= kMaxTrackNumber && ImageBytes(t) <= image_.size(); ++t) {
      if (!track_line_[t]) continue;
      for (int r = 0; r < kTrackRows; ++r) {
        const uint8_t* b = image_.data() + TrackRowOffset(t, r);
        int k = DecodeTrackRow(b[0], b[1], b[2]).instrument;
        if (k != 0 && !instrument_line_[k]) {
          Warning(track_line_[t], "track " + std::to_string(t) + " row " + std::to_string(r) + " names instrument " +
                                      std::to_string(k) + ", which is not defined");
          break;
        }
      }
    }
    // A larger image is still produced, with only this warning.
    if (image_.size() > kSongBufferBytes)
      Warning(0, "the image is " + std::to_string(image_.size()) + " bytes; the player's buffer holds 32767");
  }

  struct DataRun {
    size_t offset;
    std::vector<uint8_t> bytes;
  };

  std::vector<uint8_t> image_;
  std::vector<std::string> errors_, warnings_;
  // Every order entry is collected here and copied in at Finish, so order lines may be split and
  // placed anywhere in the text.
  std::vector<uint8_t> order_;
  std::vector<DataRun> data_;
  int length_ = 0;
  // Meaningful only when seen_size_ is set.
  size_t size_ = 0;
  bool seen_header_ = false, seen_tempo_ = false, seen_channels_ = false, seen_length_ = false,
       seen_restart_ = false, seen_size_ = false;
  Block block_ = kNone;
  int block_line_ = 0;
  std::string block_name_;
  int instrument_ = 0;
  std::array<uint8_t, kInstrumentBytes> scratch_{};
  bool seen_mod_ = false, seen_car_ = false, seen_chan_ = false, seen_seq_ = false, seen_spare_ = false;
  // The next sequence position to fill; -1 while steps are not being placed.
  int seq_pos_ = -1;
  int track_ = 0;
  int last_row_ = -1;
  // Each table holds the line that defined an item, with 0 for none; line numbers start at 1, so 0
  // never clashes. instrument_line_ is indexed 1..31 and track_line_ 1..255.
  std::array<int, kInstrumentCount + 1> instrument_line_{};
  std::array<int, kSequenceSteps> seq_line_{};
  std::array<int, kPatternCount> pattern_line_{};
  std::array<int, kMaxTrackNumber + 1> track_line_{};
};

// Writes the fields in the words that Operator and the connection parsing accept, so compiling the
// text rebuilds the same 15 bytes. outputs is left out when it is zero.
void DecompileInstrument(std::string& out, int k, const uint8_t* rec, const uint8_t* name) {
  out += "instrument " + std::to_string(k) + " " + EscapeString(std::span(name, kNameBytes)) + "\n";
  out += "  connection ";
  out += (rec[0] & 1) ? "additive" : "fm";
  out += " feedback " + std::to_string((rec[0] >> 1) & 7);
  if (rec[0] >> 4) out += " outputs " + std::to_string(rec[0] >> 4);
  out += "\n";
  for (int which = 0; which < 2; ++which) {
    uint8_t ch = rec[1 + which], ad = rec[3 + which], sr = rec[5 + which], wv = rec[7 + which], lv = rec[9 + which];
    out += which ? "  carrier  " : "  modulator";
    out += " mult " + std::to_string(ch & 15) + " level " + std::to_string(lv & 63) + " ksl " +
           std::to_string(lv >> 6) + " attack " + std::to_string(ad >> 4) + " decay " + std::to_string(ad & 15) +
           " sustain " + std::to_string(sr >> 4) + " release " + std::to_string(sr & 15) + " wave " +
           std::to_string(wv);
    if (ch & 0x80) out += " tremolo";
    if (ch & 0x40) out += " vibrato";
    if (ch & 0x20) out += " hold";
    if (ch & 0x10) out += " ksr";
    out += "\n";
  }
  // The sequence line appears when either byte is non-zero, and it always prints speed, even 0,
  // which compiles back to 0.
  if (rec[11] || rec[12]) out += "  sequence " + std::to_string(rec[11]) + " speed " + std::to_string(rec[12]) + "\n";
  if (rec[13] || rec[14]) out += "  spare " + std::to_string(rec[13]) + " " + std::to_string(rec[14]) + "\n";
  out += "end\n";
}

std::string SequenceStepText(uint8_t cmd, uint8_t v) {
  // The reverse of SequenceLine: command 23 prints "wave 2 1" and its note value, and a zero digit
  // prints -.
  if (cmd == 0) return "note " + NoteValueText(v);
  if (cmd <= 44) {
    int t = cmd / 10, u = cmd % 10;
    return "wave " + (u ? std::to_string(u - 1) : std::string("-")) + " " +
           (t ? std::to_string(t - 1) : std::string("-")) + " " + NoteValueText(v);
  }
  switch (cmd) {
    case kSeqSetVolumeKeyOn: return "retrigger " + std::to_string(v);
    case kSeqSetVolume: return "volume " + std::to_string(v);
    case kSeqKeyOff: return "keyoff " + NoteValueText(v);
    case kSeqJump: return "jump " + std::to_string(v);
    case kSeqEnd:
      // stop always compiles to value 0, so an end step with any other value is printed raw to
      // keep its byte. Commands 45..250 print raw as well.
      if (v == 0) return "stop";
      break;
    default: break;
  }
  return "step " + std::to_string(cmd) + " " + std::to_string(v);
}

void DecompileSequences(std::string& out, const std::vector<uint8_t>& img) {
  auto cmd = [&](int p) { return img[kSequenceCommandsOffset + size_t(p)]; };
  auto val = [&](int p) { return img[kSequenceNotesOffset + size_t(p)]; };
  auto used = [&](int p) { return cmd(p) != 0 || val(p) != 0; };
  std::array<bool, kSequenceSteps> starts{};
  for (int k = 1; k <= kInstrumentCount; ++k) {
    const uint8_t* rec = img.data() + InstrumentOffset(k);
    // Every instrument's non-zero start position must begin its own block, so that the block can
    // end where another sequence starts.
    if (rec[11]) starts[rec[11]] = true;
  }
  int p = 0;
  while (p < kSequenceSteps) {
    // A block begins at each used step and at each instrument start, even when that step is empty.
    if (!used(p) && !starts[p]) {
      ++p;
      continue;
    }
    out += "\nsequence " + std::to_string(p) + "\n";
    for (;;) {
      out += "  " + SequenceStepText(cmd(p), val(p)) + "\n";
      bool terminator = cmd(p) == kSeqJump || cmd(p) == kSeqEnd;
      ++p;
      // A block ends after a jump or end command, at the end of the table, or where an
      // instrument's sequence starts.
      if (p >= kSequenceSteps || terminator || starts[p]) break;
      // Empty steps stay inside the block when more steps follow closely.
      int next = p;
      while (next < kSequenceSteps && next < p + 4 && !used(next)) ++next;
      // A gap of up to four empty steps stays inside the block as "note +0" lines. With steps used
      // at 10 and 15, p reaches 11, next scans 11..14, stops at 15 and finds it used, so 10..15
      // stay one block; a step at 16 instead would end it.
      if (next >= kSequenceSteps || !used(next)) break;
    }
    out += "end\n";
  }
}

std::string StructuredText(const std::vector<uint8_t>& img, size_t real_size) {
  std::string out = "; velmora song\n";
  if (std::any_of(img.begin(), img.begin() + kHeaderBytes, [](uint8_t b) { return b != 0; }))
    out += "header " + EscapeString(std::span(img.data() + kHeaderOffset, kHeaderBytes)) + "\n";
  uint8_t tempo = img[kInitialTempoOffset];
  // The keyword follows the value, matching the ranges the compiler checks for each keyword.
  out += (tempo <= 31 ? "speed " : "tempo ") + std::to_string(tempo) + "\n";
  uint16_t mask = uint16_t(img[kChannelMaskOffset] | img[kChannelMaskOffset + 1] << 8);
  out += "channels";
  for (int c = 0; c < kChannelCount; ++c)
    if (mask & ChannelMaskBit(c)) out += " " + std::to_string(c);
  out += "\n";
  int len = img[kSongLengthOffset];
  int shown = std::min(len, kOrderListLength);
  for (int i = 0; i < shown; ++i) {
    // Sixteen entries per order line, and only the played positions up to 130.
    if (i % 16 == 0) out += i ? "\norder" : "order";
    out += " " + std::to_string(img[kOrderListOffset + size_t(i)]);
  }
  if (shown) out += "\n";
  // The compiler defaults the length to the order count, so only a length above 130 needs this
  // line.
  if (len != shown) out += "length " + std::to_string(len) + "\n";
  out += "restart " + std::to_string(img[kRestartOffset]) + "\n";

  for (int k = 1; k <= kInstrumentCount; ++k) {
    const uint8_t* rec = img.data() + InstrumentOffset(k);
    const uint8_t* name = img.data() + NameOffset(k);
    bool any = std::any_of(rec, rec + kInstrumentBytes, [](uint8_t b) { return b != 0; }) ||
               std::any_of(name, name + kNameBytes, [](uint8_t b) { return b != 0; });
    // An instrument is printed when either its record or its name has a non-zero byte.
    if (!any) continue;
    out += "\n";
    DecompileInstrument(out, k, rec, name);
  }
  DecompileSequences(out, img);

  bool any_pattern = false;
  for (int p = 0; p < kPatternCount; ++p) {
    const uint8_t* e = img.data() + PatternEntryOffset(p, 0);
    // A pattern whose nine entries are all zero is left out, because the compiled image holds
    // zeros there anyway.
    if (std::all_of(e, e + kChannelCount, [](uint8_t b) { return b == 0; })) continue;
    if (!any_pattern) out += "\n";
    any_pattern = true;
    char buf[64];
    std::snprintf(buf, sizeof buf, "pattern %2d  %3d %3d %3d %3d %3d %3d %3d %3d %3d\n", p, e[0], e[1], e[2], e[3],
                  e[4], e[5], e[6], e[7], e[8]);
    out += buf;
  }

  int track_count = int((img.size() - kTracksOffset) / kTrackBytes);
  int last_track = 0;
  for (int t = 1; t <= track_count; ++t) {
    const uint8_t* tr = img.data() + TrackOffset(t);
    // Empty tracks are skipped. Any later track block grows the image over them with zeros, and
    // the size line restores the length.
    if (std::all_of(tr, tr + kTrackBytes, [](uint8_t b) { return b == 0; })) continue;
    last_track = t;
    out += "\ntrack " + std::to_string(t) + "\n";
    for (int r = 0; r < kTrackRows; ++r) {
      const uint8_t* b = tr + kTrackRowBytes * size_t(r);
      if (!b[0] && !b[1] && !b[2]) continue;
      TrackRow row = DecodeTrackRow(b[0], b[1], b[2]);
      char buf[48];
      std::string ins = row.instrument ? (row.instrument < 10 ? "0" : "") + std::to_string(row.instrument) : "..";
      std::string fx = (row.effect || row.parameter)
                           ? std::string(1, "0123456789ABCDEF"[row.effect]) + Hex2(row.parameter)
                           : std::string("...");
      std::snprintf(buf, sizeof buf, "  %02d %s %s %s\n", r, SongNoteName(row.note).c_str(), ins.c_str(), fx.c_str());
      out += buf;
    }
    out += "end\n";
  }
  // A size line appears when the image does not end right after its last non-empty track. An image
  // of 2766 bytes whose only non-empty track is track 1 needs "size 2766", because compiling track
  // 1 alone gives 2382 bytes.
  if (real_size != ImageBytes(last_track)) out += "\nsize " + std::to_string(real_size) + "\n";
  return out;
}

}  // namespace

std::string SongNoteName(int note) {
  // Note 49 gives (48 % 12) = 0, so C-, and 48 / 12 = 4, so C-4. Zero or less prints ---, and
  // above 96 prints N followed by the number.
  if (note <= 0) return "---";
  if (note > kMaxNote) return "N" + std::to_string(note);
  return std::string(kSemitones[(note - 1) % 12]) + char('0' + (note - 1) / 12);
}

int SongParseNoteName(std::string_view t) {
  // The N form gives raw note numbers 1..127, the range of the row's 7-bit note field.
  if (t.size() >= 2 && (t[0] == 'N' || t[0] == 'n')) {
    auto v = ParseDecimal(t.substr(1));
    return v && *v >= 1 && *v <= 127 ? int(*v) : -1;
  }
  if (t.size() != 3) return -1;
  char letter = char(std::toupper(static_cast<unsigned char>(t[0])));
  // Semitones above C for the letters A to G. E# and B# are refused rather than carried into the
  // next note.
  static constexpr int kBase[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (letter < 'A' || letter > 'G') return -1;
  int semitone = kBase[letter - 'A'];
  if (t[1] == '#') {
    if (letter == 'E' || letter == 'B') return -1;
    ++semitone;
  } else if (t[1] != '-') {
    return -1;
  }
  if (t[2] < '0' || t[2] > '7') return -1;
  // A#3 gives 3 × 12 + 10 + 1 = 47; the names run from C-0 = 1 to B-7 = 96.
  return (t[2] - '0') * 12 + semitone + 1;
}

SongTextResult SongTextCompile(std::string_view text) { return Compiler().Run(text); }

std::string SongTextDecompile(std::span<const uint8_t> image) {
  std::vector<uint8_t> img(image.begin(), image.end());
  // The tables are read whole, so a shorter image reads as zero padded; the size line cuts it
  // back.
  if (img.size() < kTracksOffset) img.resize(kTracksOffset, 0);
  // A partial last track reads as if zero padded; `size` cuts it again.
  size_t tracks_bytes = img.size() - kTracksOffset;
  if (tracks_bytes % kTrackBytes) img.resize(kTracksOffset + (tracks_bytes / kTrackBytes + 1) * kTrackBytes, 0);
  std::string text = StructuredText(img, image.size());

  // Whatever the statements cannot say (order entries after the song's end,
  // the tempo word's high byte, the channel mask's unused bits) goes into raw
  // data lines, found by compiling the text and comparing.
  SongTextResult back = SongTextCompile(text);
  // If the structured text fails to compile, every byte is compared with zero, so all non-zero
  // bytes go into data lines.
  std::vector<uint8_t> built = back.ok ? back.image : std::vector<uint8_t>();
  // Resizing to the original length compares exactly the bytes the image has, and it covers a
  // compiled image shorter than the original.
  built.resize(image.size(), 0);
  std::string data;
  size_t i = 0;
  while (i < image.size()) {
    if (built[i] == image[i]) {
      ++i;
      continue;
    }
    // A run starts at the first difference and reaches the last difference within 16 bytes of it,
    // taking the equal bytes between from the image. Differences at 100 and 110 give one data line
    // of 11 bytes at offset 100.
    size_t start = i, end = i + 1;
    // Take close differences into one line (up to 16 bytes).
    for (size_t j = i + 1; j < image.size() && j < start + 16; ++j)
      if (built[j] != image[j]) end = j + 1;
    data += "data " + std::to_string(start);
    for (size_t j = start; j < end; ++j) data += " " + Hex2(image[j]);
    data += "\n";
    i = end;
  }
  // Data lines go last; Finish applies them after every statement, so they take precedence.
  if (!data.empty()) text += "\n" + data;
  return text;
}

}  // namespace song
