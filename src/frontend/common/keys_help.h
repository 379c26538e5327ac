// The keys of every screen and of the front ends, as --help lists them (and
// the man page, which is made from --help).
#pragma once

namespace frontend {

inline constexpr const char* kKeysHelp =
    "Keys:\n"
    "  Menu           Up, Down, PgUp, PgDn move the bar; Enter opens the article;\n"
    "                 F4 music off/on; F9 music options; Esc ends the issue\n"
    "  Article        Up/Down (or PgUp/PgDn) push the scrolling; Space stops;\n"
    "                 Home back to the top; Esc or Enter back to the menu\n"
    "  Music options  F1, F2, F3 choose a song; Esc closes\n"
    "  Intros         any key ends the logo scroller and the picture\n"
    "  Front end      F11 fast-forward (eight times, muted) on/off;\n"
    "                 F12 screenshot to velmora-NNN.png in the current folder;\n"
    "                 window: Alt+Enter full screen, mouse wheel = Up/Down;\n"
    "                 Ctrl+C ends the program (exit code 130)\n";

}  // namespace frontend
