// The configuration dialogue on the terminal, with ncurses.
#pragma once

#include "platform/live/config_menu.h"

namespace platform::live {

struct menu_screen_result {
    menu_outcome outcome = menu_outcome::cancelled;
    int error = 0;  // the kit's code when the dialogue could not run at all
};

// Runs the dialogue until the user confirms or cancels. It needs a
// terminal on standard input; without one it fails at once, touching
// nothing. It leaves the terminal cleared.
menu_screen_result run_menu_screen(config_menu& menu);

}  // namespace platform::live
