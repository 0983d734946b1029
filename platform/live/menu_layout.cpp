#include "platform/live/menu_layout.h"

#include <algorithm>

namespace platform::live {

menu_view lay_out_menu(int terminal_lines, int terminal_columns, int item_count, int item_width, int selected,
                       int previous_first) {
    menu_view v;
    if (terminal_lines < menu_min_lines || terminal_columns < menu_min_columns || item_count <= 0) {
        v.too_small = true;
        return v;
    }
    v.width = std::min(std::max(44, item_width + 8), terminal_columns - 2);
    v.left = std::max(0, (terminal_columns - v.width) / 2);

    // Top to bottom: title, chosen so far, blank, page title, blank,
    // entries, two blanks, help. Left out in this order while they do not
    // fit: the blank lines (lowest first), the title, the path, the help.
    bool title = true, path = true, help = true;
    int blanks = 4;
    auto rows = [&] { return title + path + help + blanks + 1 + item_count; };
    while (rows() > terminal_lines && blanks > 0) --blanks;
    if (rows() > terminal_lines) title = false;
    if (rows() > terminal_lines) path = false;
    if (rows() > terminal_lines) help = false;
    v.shown_items = std::min(item_count, terminal_lines - 1 - title - path - help - blanks);

    // The whole dialogue sits a little above the middle; a cut-down one
    // fills the terminal.
    const int used = rows() - item_count + v.shown_items;
    int row = std::clamp((terminal_lines - used) / 2 - 1, 0, terminal_lines - used);
    // Blank lines, as many as kept: after the path, after the page title,
    // then two before the help.
    const int blank_after_path = blanks >= 1, blank_after_page_title = blanks >= 2;
    const int blanks_before_help = std::max(0, blanks - 2);
    if (title) v.title_row = row++;
    if (path) v.path_row = row++;
    row += blank_after_path;
    v.page_title_row = row++;
    row += blank_after_page_title;
    v.first_item_row = row;
    row += v.shown_items + blanks_before_help;
    if (help) v.help_row = row;

    // Scroll no further than it takes to show the selection.
    selected = std::clamp(selected, 0, item_count - 1);
    int first = std::clamp(previous_first, 0, item_count - v.shown_items);
    if (selected < first) first = selected;
    if (selected >= first + v.shown_items) first = selected - v.shown_items + 1;
    v.first_item = first;
    v.more_above = first > 0;
    v.more_below = first + v.shown_items < item_count;
    return v;
}

}  // namespace platform::live
