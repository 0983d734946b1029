#include "platform/web/web_menu_screen.h"

#include <algorithm>
#include <vector>

#include "platform/web/web_imports.h"

namespace platform::web {

namespace {

struct text_grid {
    std::vector<std::string> lines = std::vector<std::string>(text_lines, std::string(text_columns, ' '));

    void put(int y, int x, const std::string& text) {
        if (y < 0 || y >= text_lines || x >= text_columns) return;
        x = std::max(0, x);
        lines[static_cast<std::size_t>(y)].replace(static_cast<std::size_t>(x),
                                                   std::min(text.size(), static_cast<std::size_t>(text_columns - x)),
                                                   text.substr(0, static_cast<std::size_t>(text_columns - x)));
    }
    void centred(int y, const std::string& text) {
        put(y, std::max(0, (text_columns - static_cast<int>(text.size())) / 2), text);
    }
    std::string joined() const {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
};

}  // namespace

// The same layout as the terminal menu (platform/live/menu_screen.cpp) on
// a screen of 80 columns and 25 lines.
std::string menu_text_screen(const live::config_menu& menu, text_highlight* highlight) {
    text_grid g;
    const std::vector<std::string> items = menu.items();
    int width = 44;
    for (const std::string& s : items) width = std::max(width, static_cast<int>(s.size()) + 8);
    width = std::min(width, text_columns - 2);
    const int height = static_cast<int>(items.size()) + 8;
    const int top = std::max(0, (text_lines - height) / 2 - 1);
    const int left = std::max(0, (text_columns - width) / 2);

    g.centred(top, "Sound configuration");
    const live::sound_choice so_far = menu.choice();
    std::string path = "Device: " + (so_far.silent ? std::string(live::no_sound_name) : so_far.device);
    if (menu.page() > live::config_menu::device_page) path += "   Rate: " + std::to_string(so_far.rate) + " Hz";
    g.centred(top + 1, path);

    const int box_top = top + 3;
    g.put(box_top, left + 2, menu.page_title());
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const bool on = i == menu.selected();
        std::string line = (on ? " > " : "   ") + items[static_cast<std::size_t>(i)];
        line.resize(static_cast<std::size_t>(std::max(0, width - 4)), ' ');
        g.put(box_top + 2 + i, left + 2, line);
        if (on) *highlight = {box_top + 2 + i, left + 2, std::min(text_columns, left + 2 + static_cast<int>(line.size()))};
    }
    g.centred(std::min(text_lines - 1, box_top + 3 + static_cast<int>(items.size()) + 1), live::menu_help_line);
    return g.joined();
}

live::menu_outcome run_web_menu(live::config_menu& menu) {
    for (;;) {
        text_highlight h;
        const std::string screen = menu_text_screen(menu, &h);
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
