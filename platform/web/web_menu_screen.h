// The sound configuration dialogue on the page's 80x25 text panel: the
// same state machine as the terminal menu, keys from the page.
#pragma once

#include <string>

#include "platform/live/config_menu.h"

namespace platform::web {

inline constexpr int text_columns = 80;
inline constexpr int text_lines = 25;

// The panel's 25 lines of 80 characters as the menu stands, joined by
// newlines; *highlight is the line of the selected entry.
std::string menu_text_screen(const live::config_menu& menu, int* highlight);

// Draws, reads keys until the dialogue is confirmed or cancelled.
live::menu_outcome run_web_menu(live::config_menu& menu);

}  // namespace platform::web
