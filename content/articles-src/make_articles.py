#!/usr/bin/env python3
"""Turns a readable article source (the *.txt files beside this script) into
the issue's article member: code page 437 bytes with ANSI colour and cursor
sequences. The build runs it for every source and names the output after the
source's @file line.

Usage: make_articles.py SOURCE.txt -o OUT   one article
       make_articles.py                     every source here: member, rows, size

Source format, line by line (UTF-8; every character must exist in CP437):
  @file NAME            member name (8.3, upper case)
  @banner FG BG         title box: the following lines up to @end, centred
  @h TEXT               section heading
  @quote FG ... @end    pull quote with a bar, wrapped narrower
  @box FG ... @end      framed side box with wrapped text
  @raw ... @end         art lines as written (colour tags allowed)
  @at ROW COL ... @end  art placed with the cursor (rows 1-25 only), the
                        text position saved before and restored after
  @rule                 a shaded divider
  @width [N]            running text N columns wide (no N: back to the full width)
  @who Q=NAME A=NAME    labels for interview paragraphs "Q: ..." / "A: ..."
  @end                  closes a block
  # ...                 a comment line
Other lines are running text; blank lines separate paragraphs. Inline tags:
{X} foreground (k b g c r m y w = dark colours, K B G C R M Y W = bright),
{on:x} background (dark letters), {0} back to the paragraph's colour.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

MARGIN = 3
WIDTH = 74          # text columns; margin + width stays below column 80
MAX_ROWS = 390      # the viewer keeps 395 rows

# ANSI colour numbers (30 + n): k r g y b m c w
ANSI = {"k": 0, "r": 1, "g": 2, "y": 3, "b": 4, "m": 5, "c": 6, "w": 7}
# Glyphs of the control-code positions that the interpreter writes as plain
# cells. The ones whose codes it acts on (bell, backspace, tab, line feed,
# vertical tab, form feed, carriage return, escape) cannot appear as art.
GLYPHS = {"\u263a": 0x01, "\u263b": 0x02, "\u2665": 0x03, "\u2666": 0x04, "\u2663": 0x05,
          "\u2660": 0x06, "\u266b": 0x0E, "\u263c": 0x0F, "\u25ba": 0x10, "\u25c4": 0x11,
          "\u2195": 0x12, "\u203c": 0x13, "\u25ac": 0x16, "\u21a8": 0x17, "\u2191": 0x18,
          "\u2193": 0x19, "\u221f": 0x1C, "\u2194": 0x1D, "\u25b2": 0x1E,
          "\u25bc": 0x1F}
TAG = re.compile(r"\{(on:[a-z]|[a-zA-Z0]|0)\}")
ESC = "\x1b["


class Style:
    def __init__(self, fg="w", bright=False, bg="k"):
        self.fg, self.bright, self.bg = fg, bright, bg

    def copy(self):
        return Style(self.fg, self.bright, self.bg)

    def sgr(self):
        parts = ["0"]
        if self.bright:
            parts.append("1")
        parts.append(str(30 + ANSI[self.fg]))
        if self.bg != "k":
            parts.append(str(40 + ANSI[self.bg]))
        return ESC + ";".join(parts) + "m"


def style_of(code):
    """'Y' -> bright yellow, 'b' -> blue."""
    return Style(code.lower(), code.isupper())


def visible(text):
    return len(TAG.sub("", text))


def render_tags(text, base):
    """Replaces colour tags by SGR sequences; starts in the base style."""
    current = base.copy()
    out = [base.sgr()]
    pos = 0
    for m in TAG.finditer(text):
        out.append(text[pos:m.start()])
        tag = m.group(1)
        if tag == "0":
            current = base.copy()
        elif tag.startswith("on:"):
            current.bg = tag[3]
        else:
            current.fg, current.bright = tag.lower(), tag.isupper()
        out.append(current.sgr())
        pos = m.end()
    out.append(text[pos:])
    return "".join(out)


def wrap(text, width):
    words = text.split()
    lines, line = [], ""
    for word in words:
        if not line:
            line = word
        elif visible(line) + 1 + visible(word) <= width:
            line += " " + word
        else:
            lines.append(line)
            line = word
        if visible(word) > width:
            raise ValueError(f"word too long: {word}")
    if line:
        lines.append(line)
    return lines


def carry_tags(lines):
    """A colour tag stays in force on the next wrapped line."""
    out, last = [], None
    for line in lines:
        if last:
            line = "{" + last + "}" + line
        tags = [t for t in TAG.findall(line) if not t.startswith("on:")]
        if tags:
            last = None if tags[-1] == "0" else tags[-1]
        out.append(line)
    return out


class Article:
    def __init__(self):
        self.name = None
        self.rows = []          # finished text rows (with sequences), no line end
        self.placed = []        # cursor-positioned art: (row, col, text)
        self.labels = {"Q": "VELMORA", "A": "GUEST"}
        self.width = WIDTH

    def row(self, text, base=None, indent=MARGIN):
        base = base or Style()
        if indent + visible(text) > 79:
            raise ValueError(f"{self.name}: row too wide ({indent + visible(text)}): {text!r}")
        self.rows.append(" " * indent + render_tags(text, base) if indent else render_tags(text, base))

    def blank(self):
        if self.rows and self.rows[-1] != "":
            self.rows.append("")

    def paragraph(self, text):
        m = re.match(r"^([QA]): (.*)$", text, re.S)
        if m:
            who, body = m.groups()
            label = self.labels[who]
            if who == "Q":
                base = Style("c", True)
            else:
                base = Style("w")
            lead = " " * (len(label) + 2)
            lines = carry_tags(wrap(body, WIDTH - len(lead)))
            label_colour = "B" if who == "Q" else "Y"
            for i, line in enumerate(lines):
                if i == 0:
                    self.row("{" + label_colour + "}" + label + ": {0}" + line, base)
                else:
                    self.row(lead + line, base)
            self.blank()
            return
        for line in carry_tags(wrap(text, self.width)):
            self.row(line, Style("w"))
        self.blank()

    def heading(self, text):
        self.blank()
        self.row("{Y}\u2590\u2588\u258c {W}" + text.upper(), Style("y", True))
        self.row("{b}" + "\u2500" * (visible(text) + 4), Style("b"))
        self.blank()

    def rule(self):
        self.blank()
        bar = "\u2591\u2592\u2593\u2588" + "\u2580" * 30 + "\u2588\u2593\u2592\u2591"
        self.row("{b}" + bar, Style("b"), (80 - len(bar)) // 2)
        self.blank()

    def banner(self, fg, bg, lines):
        inner = 76
        frame = Style(fg.lower(), fg.isupper(), bg)
        self.row("\u2554" + "\u2550" * inner + "\u2557", frame, 1)
        self.row("\u2551" + " " * inner + "\u2551", frame, 1)
        for line in lines:
            pad = inner - visible(line)
            left = pad // 2
            self.row("\u2551" + " " * left + line + "{" + fg + "}" + " " * (pad - left) + "\u2551",
                     frame, 1)
        self.row("\u2551" + " " * inner + "\u2551", frame, 1)
        self.row("\u255a" + "\u2550" * inner + "\u255d", frame, 1)
        self.blank()

    def quote(self, fg, text):
        self.blank()
        base = style_of(fg)
        for line in carry_tags(wrap(text, WIDTH - 12)):
            self.row("{" + fg + "}\u2590\u258c  " + line, base, MARGIN + 4)
        self.blank()

    def box(self, fg, title, text):
        base = style_of(fg)
        width = WIDTH - 8
        self.blank()
        head = "\u2500 " + title + " "
        self.row("\u250c" + head + "\u2500" * (width + 2 - len(head)) + "\u2510", base, MARGIN + 2)
        for line in carry_tags(wrap(text, width)):
            self.row("\u2502 {w}" + line + " " * (width - visible(line)) + "{" + fg + "} \u2502",
                     base, MARGIN + 2)
        self.row("\u2514" + "\u2500" * (width + 2) + "\u2518", base, MARGIN + 2)
        self.blank()

    def raw(self, lines):
        for line in lines:
            self.row(line, Style("w"), 0)
        self.blank()

    def at(self, row, col, lines):
        for i, line in enumerate(lines):
            if row + i > 25 or col + visible(line) - 1 > 80:
                raise ValueError(f"{self.name}: placed art outside the first screen: {line!r}")
            self.placed.append((row + i, col, line))

    def encode(self):
        while self.rows and self.rows[-1] == "":
            self.rows.pop()
        text = "\r\n".join(self.rows) + "\r\n"
        if self.placed:
            # The art goes in after the first screen's rows exist; the cursor
            # comes back to where the text goes on.
            cut = 25
            head = "\r\n".join(self.rows[:cut]) + "\r\n"
            tail = "\r\n".join(self.rows[cut:]) + "\r\n"
            art = ESC + "s"
            for row, col, line in self.placed:
                art += f"{ESC}{row};{col}H" + render_tags(line, Style("w"))
            art += ESC + "u"
            text = head + art + tail
        text += ESC + "0m"
        out = bytearray()
        for ch in text:
            if ch in GLYPHS:
                out.append(GLYPHS[ch])
            elif ch == "\u2192" or ch == "\x1a":
                raise ValueError(f"{self.name}: the arrow \u2192 is byte 1Ah, the end-of-file byte, where "
                                 "the build ends an article; use another character")
            elif ch < " " and ch not in "\r\n\x1b":
                raise ValueError(f"{self.name}: control character {ord(ch):#04x} in the text")
            else:
                out += ch.encode("cp437")
        return bytes(out)

    def row_count(self):
        while self.rows and self.rows[-1] == "":
            self.rows.pop()
        return len(self.rows)


def parse(path):
    article = Article()
    lines = path.read_text(encoding="utf-8").splitlines()
    i = 0
    para = []

    def flush():
        if para:
            article.paragraph(" ".join(para))
            para.clear()

    def block():
        nonlocal i
        body = []
        while lines[i].strip() != "@end":
            body.append(lines[i])
            i += 1
        i += 1
        return body

    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("#"):
            continue
        if not line.strip():
            flush()
            continue
        if not line.startswith("@"):
            para.append(line.strip())
            continue
        flush()
        word, _, rest = line[1:].partition(" ")
        if word == "file":
            article.name = rest.strip()
        elif word == "who":
            for pair in rest.split():
                key, _, value = pair.partition("=")
                article.labels[key] = value.replace("_", " ")
        elif word == "banner":
            fg, bg = rest.split()
            article.banner(fg, bg, block())
        elif word == "width":
            article.width = int(rest) if rest.strip() else WIDTH
        elif word == "h":
            article.heading(rest.strip())
        elif word == "rule":
            article.rule()
        elif word == "quote":
            article.quote(rest.strip(), " ".join(l.strip() for l in block()))
        elif word == "box":
            fg, _, title = rest.partition(" ")
            article.box(fg, title.strip(), " ".join(l.strip() for l in block()))
        elif word == "raw":
            article.raw(block())
        elif word == "at":
            row, col = map(int, rest.split())
            article.at(row, col, block())
        else:
            raise ValueError(f"{path.name}:{i}: unknown directive @{word}")
    flush()
    if not article.name:
        raise ValueError(f"{path.name}: no @file line")
    return article


def build(src):
    article = parse(src)
    data = article.encode()
    rows = article.row_count()
    if rows > MAX_ROWS:
        raise ValueError(f"{src.name}: {rows} rows, more than {MAX_ROWS}")
    return article, data, rows


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "-o":
            _, data, _ = build(Path(argv[0]))
            Path(argv[2]).write_bytes(data)
            return 0
        if argv:
            print(__doc__.split("\n\n")[1], file=sys.stderr)
            return 2
        for src in sorted(HERE.glob("*.txt")):
            article, data, rows = build(src)
            print(f"{src.name:16} {article.name:14} {rows + 1:4} rows {len(data):6} bytes")
    except (ValueError, OSError) as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
