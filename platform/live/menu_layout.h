// Where the sound configuration dialogue goes on a terminal of any size.
// A full-size terminal gets the whole dialogue; a small one loses the
// blank lines, then the title, then what was chosen so far, then the help
// line; when even the page's entries do not fit they scroll, and the
// selected entry (with its marker) is always among those shown.
#pragma once

namespace platform::live {

// The smallest terminal the dialogue is drawn on: a page title and one
// entry, wide enough for " > 48000 Hz" and the scroll marks after it.
inline constexpr int menu_min_lines = 2;
inline constexpr int menu_min_columns = 20;

struct menu_view {
    // Smaller than menu_min_lines x menu_min_columns: only a line that
    // says so is drawn.
    bool too_small = false;
    // Rows, from 0 at the top; -1 for what is left out.
    int title_row = -1;  // "Sound configuration"
    int path_row = -1;   // what is chosen so far
    int page_title_row = -1;
    int first_item_row = -1;  // where the first entry shown is drawn
    int help_row = -1;
    // The entries shown: first_item up to first_item + shown_items.
    int first_item = 0;
    int shown_items = 0;
    bool more_above = false, more_below = false;
    // The box of entries: a line of an entry is width - 4 columns from
    // left + 2, its last two columns kept for the scroll marks.
    int left = 0, width = 0;
};

// The view of a page of item_count entries, the longest item_width wide,
// with `selected` chosen. previous_first is where this page's entries
// started when last drawn: the list scrolls only as far as it must to
// keep the selection in view.
menu_view lay_out_menu(int terminal_lines, int terminal_columns, int item_count, int item_width, int selected,
                       int previous_first);

}  // namespace platform::live
