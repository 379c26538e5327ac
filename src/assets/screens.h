// The stored text screens: the menu background and the closing
// contact screen, each in the layout of colour text memory.
#pragma once

#include "platform/text_mode.h"

const platform::TextScreenBytes& MenuScreen();
const platform::TextScreenBytes& ClosingScreen();
