// The sound configuration dialogue on the page's 80x25 text panel: the
// same state machine as the terminal menu, keys from the page.
#pragma once

#include <string>
#include <string_view>

#include "platform/live/config_menu.h"
#include "platform/live/menu_drawing.h"

namespace platform::web {

inline constexpr int text_columns = 80;
inline constexpr int text_lines = 25;

// Where the selected entry stands: drawn reversed.
struct text_highlight {
    int line = -1, from = 0, to = 0;
};

// The panel's 25 lines of 80 characters as the menu stands (drawn as on
// the terminal, platform/live/menu_drawing.h), each ended by a newline,
// and where the selected entry is.
std::string menu_text_screen(const live::config_menu& menu, live::menu_scroll& scroll, text_highlight* highlight);

// The menu's key for a key of the browser by its name (KeyboardEvent.key):
// the arrows, Home/PageUp, End/PageDown, Backspace as Left, Enter, Escape;
// any other is menu_key::other.
live::menu_key menu_key_named(std::string_view name);

// Draws, reads keys until the dialogue is confirmed or cancelled.
live::menu_outcome run_web_menu(live::config_menu& menu);

}  // namespace platform::web
