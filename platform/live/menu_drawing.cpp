/*
 * Draws the sound configuration menu onto any text_surface. It measures the widest entry, asks
 * lay_out_menu for rows and a box, then puts the title, the choice so far, the page title, the
 * entries in view and a help line at those rows. The page's scroll position lives in the caller's
 * menu_scroll: it is read before the layout and written back after, so the list moves only when
 * the selection would leave view.
 */
#include "platform/live/menu_drawing.h"

#include <algorithm>
#include <string_view>

#include "platform/live/menu_layout.h"

namespace platform::live {

namespace {
// Shown on a screen too narrow for the whole help line.
constexpr const char* menu_short_help_line = "Arrows, Enter or Esc";

void centred(text_surface& s, int y, const std::string& text, text_style style = text_style::normal) {
    // Text wider than the surface starts at column 0 and is cut at the surface's width.
    const int x = std::max(0, (s.width() - static_cast<int>(text.size())) / 2);
    s.put(y, x, text, s.width() - x, style);
}
}  // namespace

void draw_menu(const config_menu& menu, text_surface& s, menu_scroll& scroll) {
    const int columns = s.width();
    const std::vector<std::string> items = menu.items();
    int item_width = 0;
    for (const std::string& item : items) item_width = std::max(item_width, static_cast<int>(item.size()));
    // A reference into the caller's menu_scroll, one slot per page, so each page keeps its own
    // position.
    int& first = scroll.first_item[menu.page()];
    const menu_view v =
        lay_out_menu(s.height(), columns, static_cast<int>(items.size()), item_width, menu.selected(), first);
    if (v.too_small) {
        s.put(0, 0, "Terminal too small for the sound menu", columns, text_style::normal);
        return;
    }
    // Stored only after a layout that fits; a screen too small leaves the saved position
    // untouched.
    first = v.first_item;

    if (v.title_row >= 0) centred(s, v.title_row, "Sound configuration", text_style::bold);
    if (v.path_row >= 0) {
        const sound_choice so_far = menu.choice();
        const std::string device = so_far.silent ? std::string(no_sound_name) : so_far.device;
        // The rate joins the path only on the pages after the device page.
        const bool rate = menu.page() > config_menu::device_page;
        const std::string rate_text = std::to_string(so_far.rate) + " Hz";
        std::string path = "Device: " + device + (rate ? "   Rate: " + rate_text : "");
        // On a narrow screen the rate stays whole and the device's name
        // gives way.
        if (static_cast<int>(path.size()) > columns - 1 && rate) {
            // With 30 columns and "48000 Hz": room = 30 - 1 - 8 - 2 = 19, so 19 characters of the
            // device, ", " and the rate fill 29 columns.
            const int room = std::max(0, columns - 1 - static_cast<int>(rate_text.size()) - 2);
            path = device.substr(0, static_cast<std::size_t>(room)) + ", " + rate_text;
        }
        centred(s, v.path_row, path.substr(0, static_cast<std::size_t>(std::max(0, columns - 1))));
    }
    s.put(v.page_title_row, v.left + 2, menu.page_title(), v.width - 4, text_style::bold);
    for (int row = 0; row < v.shown_items; ++row) {
        const int i = v.first_item + row;
        const bool on = i == menu.selected();
        std::string line = (on ? " > " : "   ") + items[static_cast<std::size_t>(i)];
        // Entries out of view above or below are shown by a mark at the
        // end of the first or last line.
        line.resize(static_cast<std::size_t>(v.width - 6), ' ');
        // Padded to width - 6, the line and its two mark columns fill the width - 4 that the box
        // gives an entry.
        line += row == 0 && v.more_above ? '^' : ' ';
        line += row == v.shown_items - 1 && v.more_below ? 'v' : ' ';
        s.put(v.first_item_row + row, v.left + 2, line, columns - v.left - 2,
              on ? text_style::reversed : text_style::normal);
    }
    // The full help line when it fits in the columns, the short one otherwise.
    if (v.help_row >= 0)
        centred(s, v.help_row,
                static_cast<int>(std::string_view(menu_help_line).size()) <= columns ? menu_help_line
                                                                                     : menu_short_help_line);
}

}  // namespace platform::live
