#!/usr/bin/env python3
"""Turns the issue's menu file and song list into the C++ tables the program
holds (the build runs this; nothing here is edited by hand afterwards).

Usage: make_tables.py menu MENU.txt -o OUT.cpp
       make_tables.py songs SONGS.txt -o OUT.cpp

Each mistake is reported as "FILE:LINE: what is wrong" and the exit code is 1.
The formats are described at the top of content/menu.txt and
content/songs/songs.txt, and in content/README.md.
"""

import sys
from pathlib import Path

MENUS = 8              # the program's MenuTable
ENTRIES = 100          # entries a menu holds
TITLE = 70             # characters of a menu title
FILE_NAME = 12         # characters of a menu entry's file name
SONGS = 4              # rows of the song list
SONG_FIELD = 28        # characters of a song's member name and title
SPECIAL = ("*SOUND*", "*VOTING*")

COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "light-grey",
           "dark-grey", "light-blue", "light-green", "light-cyan", "light-red",
           "light-magenta", "yellow", "white"]


class Mistake(Exception):
    pass


def c_string(text, where):
    """A C++ string literal of the text's code page 437 bytes."""
    try:
        data = text.encode("cp437")
    except UnicodeEncodeError as e:
        raise Mistake(f"{where}: {text[e.start]!r} is not a character of the PC's character set")
    out = '"'
    for b in data:
        if b in (0x22, 0x5C):
            out += "\\" + chr(b)
        elif 0x20 <= b < 0x7F:
            out += chr(b)
        else:
            out += f"\\{b:03o}"
    return out + '"'


def colour_of(word, where):
    """12, 0x1E, yellow, light-red, white:blue (foreground:background)."""
    try:
        value = int(word, 0)
    except ValueError:
        fg, _, bg = word.lower().partition(":")
        if fg not in COLOURS or (bg and bg not in COLOURS[:8]):
            raise Mistake(f"{where}: '{word}' is not a colour (a number 0-255, a colour name such as "
                          f"yellow or light-red, or FOREGROUND:BACKGROUND with a dark background)")
        value = COLOURS.index(fg) | (COLOURS.index(bg) << 4 if bg else 0)
    if not 0 <= value <= 255:
        raise Mistake(f"{where}: colour {value} is not an attribute byte (0-255)")
    return value


def content_lines(path):
    """(line number, text) of every line that is not blank or a comment."""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.strip() and not line.lstrip().startswith("#"):
            yield number, line.strip()


def read_menus(path):
    menus = {}    # name -> list of (where, colour, file, title, submenu name)
    order = []
    current = None
    for number, line in content_lines(path):
        where = f"{path}:{number}"
        words = line.split(None, 2)
        if words[0] == "menu":
            if len(words) != 2:
                raise Mistake(f"{where}: write a menu's start as 'menu NAME'")
            name = words[1]
            if name in menus:
                raise Mistake(f"{where}: menu {name} is started twice")
            menus[name] = []
            order.append(name)
            current = name
            continue
        if current is None:
            raise Mistake(f"{where}: the first line must start a menu ('menu root')")
        if len(words) < 3:
            raise Mistake(f"{where}: an entry is COLOUR MEMBER TITLE")
        colour = colour_of(words[0], where)
        member, title = words[1], words[2]
        submenu = None
        if member.startswith(">"):
            submenu, member = member[1:], ""
        elif member == "-":
            member = ""
        elif len(member) > FILE_NAME:
            raise Mistake(f"{where}: '{member}' is longer than {FILE_NAME} characters; "
                          f"the menu keeps only '{member[:FILE_NAME]}'")
        elif member not in SPECIAL and "." not in member:
            raise Mistake(f"{where}: '{member}' has no '.'; the reader finds a member without an "
                          f"extension only as '{member}.'")
        if len(title) > TITLE:
            raise Mistake(f"{where}: the title is {len(title)} characters long; a menu line holds {TITLE}")
        menus[current].append((where, colour, member, title, submenu))
        if len(menus[current]) > ENTRIES:
            raise Mistake(f"{where}: menu {current} has more than {ENTRIES} entries")
    if not order:
        raise Mistake(f"{path}: no menu; start with 'menu root'")
    if len(order) > MENUS:
        raise Mistake(f"{path}: {len(order)} menus; the program holds {MENUS}")
    if not menus[order[0]]:
        raise Mistake(f"{path}: the first menu ({order[0]}) has no entries")
    for name in order:
        for where, _, _, _, submenu in menus[name]:
            if submenu is not None and submenu not in menus:
                raise Mistake(f"{where}: there is no 'menu {submenu}'")
    return order, menus


def menu_source(path):
    order, menus = read_menus(path)
    rows = []
    for index, name in enumerate(order):
        for where, colour, member, title, submenu in menus[name]:
            link = order.index(submenu) if submenu is not None else -1
            rows.append(f"    {{{index}, {c_string(title, where)}, {c_string(member, where)}, {colour}, {link}}},")
    return ("// Made by content/make_tables.py from content/menu.txt at build time.\n"
            "#include \"shell/issue/issue_content.h\"\n\n"
            "const IssueMenuEntry kIssueMenuEntries[] = {\n" + "\n".join(rows) + "\n};\n"
            f"const int kIssueMenuEntryCount = {len(rows)};\n"
            f"const int kIssueMenuCount = {len(order)};\n")


def song_fields(line, where):
    """MEMBER [TITLE]; a title in double quotes keeps its blanks."""
    member, _, title = line.partition(" ")
    title = title.strip()
    if len(title) >= 2 and title.startswith('"') and title.endswith('"'):
        title = title[1:-1]
    elif '"' in title:
        raise Mistake(f"{where}: a quoted title starts and ends with '\"'")
    for what, text in (("member name", member), ("title", title)):
        if len(text) > SONG_FIELD:
            raise Mistake(f"{where}: the {what} is {len(text)} characters long; the song list holds {SONG_FIELD}")
    if "." not in member:
        raise Mistake(f"{where}: '{member}' has no '.'; the reader finds a member without an extension "
                      f"only as '{member}.'")
    return member, title


def songs_source(path):
    rows = []
    for number, line in content_lines(path):
        where = f"{path}:{number}"
        rows.append(song_fields(line, where))
        if len(rows) > SONGS:
            raise Mistake(f"{where}: more than {SONGS} songs; the program plays rows 1 to {SONGS}")
    if len(rows) != SONGS:
        raise Mistake(f"{path}: {len(rows)} songs; the program needs {SONGS} (the intro, the menu, F2 and F3)")
    body = "\n".join(f"    {{{c_string(m, path)}, {c_string(t, path)}}}," for m, t in rows)
    return ("// Made by content/make_tables.py from content/songs/songs.txt at build time.\n"
            "#include \"music/music.h\"\n\n"
            "const SongEntry SongTable[kSongCount + 1] = {\n"
            "    {\"\", \"\"},  // there is no row 0\n" + body + "\n};\n")


def main(argv):
    if len(argv) != 4 or argv[0] not in ("menu", "songs") or argv[2] != "-o":
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    kind, source, out = argv[0], Path(argv[1]), Path(argv[3])
    try:
        text = menu_source(source) if kind == "menu" else songs_source(source)
    except Mistake as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{source}: {e.strerror}", file=sys.stderr)
        return 1
    out.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
