/*
 * Puts the sound configuration menu on the page's 25 lines of 80 characters and feeds it the
 * page's keys. run_web_menu draws through a text_grid, sends the screen and its reversed span to
 * the page, waits for a key, maps the browser's name to a menu key and presses it. It loops while
 * the menu stays open. The scroll state lasts across the loop so that redraws keep their position,
 * while the highlight is made afresh for each drawing.
 */
#include "platform/web/web_menu_screen.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/live/menu_drawing.h"
#include "platform/web/web_imports.h"

namespace platform::web {

namespace {

// The panel's 80x25 characters as the dialogue's text surface; the entry
// drawn reversed is the selected one.
class text_grid final : public live::text_surface {
public:
    // The highlight is not owned; put writes the reversed span into it.
    explicit text_grid(text_highlight* highlight) : highlight_(highlight) {}
    int height() const override { return text_lines; }
    int width() const override { return text_columns; }
    void put(int y, int x, const std::string& text, int max_columns, live::text_style style) override {
        // Text that starts off the grid is dropped whole.
        if (y < 0 || y >= text_lines || x < 0 || x >= text_columns) return;
        // The least of the text length, max_columns (a negative value counts as 0) and the room to
        // the right edge: 10 characters at x 75 keep 5.
        const auto n = std::min({text.size(), static_cast<std::size_t>(std::max(0, max_columns)),
                                 static_cast<std::size_t>(text_columns - x)});
        // Exactly n characters are replaced with n, so each row stays 80 wide.
        rows_[static_cast<std::size_t>(y)].replace(static_cast<std::size_t>(x), n, text.substr(0, n));
        // When several puts are reversed, the last one is the highlight.
        if (style == live::text_style::reversed) *highlight_ = {y, x, x + static_cast<int>(n)};
    }
    std::string joined() const {
        std::string out;
        // Every line ends with a newline, the last one too.
        for (const std::string& l : rows_) out += l + "\n";
        return out;
    }

private:
    // Rows start as spaces, so cells left undrawn show blank.
    std::vector<std::string> rows_ = std::vector<std::string>(text_lines, std::string(text_columns, ' '));
    text_highlight* highlight_;
};

}  // namespace

live::menu_key menu_key_named(std::string_view name) {
    using live::menu_key;
    // Home and PageUp both go to the top, End and PageDown to the bottom, and Backspace acts as
    // Left.
    static constexpr std::pair<std::string_view, menu_key> keys[] = {
        {"ArrowUp", menu_key::up},     {"ArrowDown", menu_key::down}, {"Home", menu_key::home},
        {"PageUp", menu_key::home},    {"End", menu_key::end},        {"PageDown", menu_key::end},
        {"ArrowLeft", menu_key::left}, {"Backspace", menu_key::left}, {"Enter", menu_key::enter},
        {"Escape", menu_key::escape},
    };
    // Only an exact, case-sensitive name matches.
    for (const auto& [key_name, key] : keys)
        if (key_name == name) return key;
    return menu_key::other;
}

std::string menu_text_screen(const live::config_menu& menu, live::menu_scroll& scroll, text_highlight* highlight) {
    text_grid grid(highlight);
    live::draw_menu(menu, grid, scroll);
    return grid.joined();
}

live::menu_outcome run_web_menu(live::config_menu& menu) {
    live::menu_scroll scroll;
    for (;;) {
        // A fresh highlight has line -1, which means nothing is shown reversed.
        text_highlight h;
        const std::string screen = menu_text_screen(menu, scroll, &h);
        web_text_screen(screen.c_str(), h.line, h.from, h.to);
        // Zeroed, so a name the page never writes reads as empty and maps to other.
        char name[32] = {};
        web_menu_key(name, static_cast<int>(sizeof name));
        const live::menu_outcome outcome = menu.press(menu_key_named(name));
        // Confirmed or cancelled: any outcome except open ends the dialogue.
        if (outcome != live::menu_outcome::open) {
            web_text_screen("", -1, 0, 0);  // the dialogue leaves the screen as it found it
            return outcome;
        }
    }
}

}  // namespace platform::web
