#include "platform/web/web_menu_screen.h"

#include <algorithm>
#include <vector>

#include "platform/live/menu_drawing.h"
#include "platform/web/web_imports.h"

namespace platform::web {

namespace {

// The panel's 80x25 characters as the dialogue's text surface; the entry
// drawn reversed is the selected one.
class text_grid final : public live::text_surface {
public:
    explicit text_grid(text_highlight* highlight) : highlight_(highlight) {}
    int height() const override { return text_lines; }
    int width() const override { return text_columns; }
    void put(int y, int x, const std::string& text, int max_columns, live::text_style style) override {
        if (y < 0 || y >= text_lines || x < 0 || x >= text_columns) return;
        const auto n = std::min({text.size(), static_cast<std::size_t>(std::max(0, max_columns)),
                                 static_cast<std::size_t>(text_columns - x)});
        rows_[static_cast<std::size_t>(y)].replace(static_cast<std::size_t>(x), n, text.substr(0, n));
        if (style == live::text_style::reversed) *highlight_ = {y, x, x + static_cast<int>(n)};
    }
    std::string joined() const {
        std::string out;
        for (const std::string& l : rows_) out += l + "\n";
        return out;
    }

private:
    std::vector<std::string> rows_ = std::vector<std::string>(text_lines, std::string(text_columns, ' '));
    text_highlight* highlight_;
};

}  // namespace

std::string menu_text_screen(const live::config_menu& menu, live::menu_scroll& scroll, text_highlight* highlight) {
    text_grid grid(highlight);
    live::draw_menu(menu, grid, scroll);
    return grid.joined();
}

live::menu_outcome run_web_menu(live::config_menu& menu) {
    live::menu_scroll scroll;
    for (;;) {
        text_highlight h;
        const std::string screen = menu_text_screen(menu, scroll, &h);
        web_text_screen(screen.c_str(), h.line, h.from, h.to);
        const int key = web_menu_key();
        const auto k = key >= 0 && key <= static_cast<int>(live::menu_key::other) ? static_cast<live::menu_key>(key)
                                                                                  : live::menu_key::other;
        const live::menu_outcome outcome = menu.press(k);
        if (outcome != live::menu_outcome::open) {
            web_text_screen("", -1, 0, 0);  // the dialogue leaves the screen as it found it
            return outcome;
        }
    }
}

}  // namespace platform::web
