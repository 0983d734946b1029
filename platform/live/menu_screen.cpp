#include "platform/live/menu_screen.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/live/menu_layout.h"
#include "platform/platform.h"

namespace platform::live {

namespace {

// Without a terminal to read keys from, the dialogue cannot be offered.
// The kit has no code for a missing keyboard; "Unsupported function used"
// says what happened (the menu is not available here) without pointing at
// the sound device, which may be fine.
constexpr int no_terminal_error = 39;
static_assert(no_terminal_error < kit_error_count);

menu_key key_of(int ch) {
    switch (ch) {
        case KEY_UP: return menu_key::up;
        case KEY_DOWN: return menu_key::down;
        case KEY_HOME:
        case KEY_PPAGE: return menu_key::home;
        case KEY_END:
        case KEY_NPAGE: return menu_key::end;
        case KEY_LEFT:
        case KEY_BACKSPACE:
        case 127: return menu_key::left;
        case KEY_ENTER:
        case '\n':
        case '\r': return menu_key::enter;
        case 27: return menu_key::escape;
        default: return menu_key::other;
    }
}

void centred(int y, const std::string& text, attr_t attributes = A_NORMAL) {
    const int x = std::max(0, (COLS - static_cast<int>(text.size())) / 2);
    attron(attributes);
    mvaddnstr(y, x, text.c_str(), COLS - x);
    attroff(attributes);
}

// Shown on a terminal too narrow for the whole help line.
constexpr const char* menu_short_help_line = "Arrows, Enter or Esc";

// Draws the page; first_item[page] keeps where each page's list starts
// from one key to the next, so that it scrolls only when it must.
void draw(const config_menu& menu, int (&first_item)[3]) {
    erase();
    const std::vector<std::string> items = menu.items();
    int item_width = 0;
    for (const std::string& s : items) item_width = std::max(item_width, static_cast<int>(s.size()));
    int& first = first_item[menu.page()];
    const menu_view v = lay_out_menu(LINES, COLS, static_cast<int>(items.size()), item_width, menu.selected(), first);
    if (v.too_small) {
        mvaddnstr(0, 0, "Terminal too small for the sound menu", COLS);
        refresh();
        return;
    }
    first = v.first_item;

    if (v.title_row >= 0) centred(v.title_row, "Sound configuration", A_BOLD);
    if (v.path_row >= 0) {
        const sound_choice so_far = menu.choice();
        const std::string device = so_far.silent ? std::string(no_sound_name) : so_far.device;
        const bool rate = menu.page() > config_menu::device_page;
        const std::string rate_text = std::to_string(so_far.rate) + " Hz";
        std::string path = "Device: " + device + (rate ? "   Rate: " + rate_text : "");
        // On a narrow terminal the rate stays whole and the device's name
        // gives way.
        if (static_cast<int>(path.size()) > COLS - 1 && rate) {
            const int room = std::max(0, COLS - 1 - static_cast<int>(rate_text.size()) - 2);
            path = device.substr(0, static_cast<std::size_t>(room)) + ", " + rate_text;
        }
        centred(v.path_row, path.substr(0, static_cast<std::size_t>(std::max(0, COLS - 1))));
    }
    attron(A_BOLD);
    mvaddnstr(v.page_title_row, v.left + 2, menu.page_title(), v.width - 4);
    attroff(A_BOLD);
    for (int row = 0; row < v.shown_items; ++row) {
        const int i = v.first_item + row;
        const bool on = i == menu.selected();
        std::string line = (on ? " > " : "   ") + items[static_cast<std::size_t>(i)];
        // Entries out of view above or below are shown by a mark at the
        // end of the first or last line.
        line.resize(static_cast<std::size_t>(v.width - 6), ' ');
        line += row == 0 && v.more_above ? '^' : ' ';
        line += row == v.shown_items - 1 && v.more_below ? 'v' : ' ';
        if (on) attron(A_REVERSE);
        mvaddnstr(v.first_item_row + row, v.left + 2, line.c_str(), COLS - v.left - 2);
        if (on) attroff(A_REVERSE);
    }
    if (v.help_row >= 0)
        centred(v.help_row, static_cast<int>(std::string_view(menu_help_line).size()) <= COLS ? menu_help_line
                                                                                              : menu_short_help_line);
    refresh();
}

}  // namespace

menu_screen_result run_menu_screen(config_menu& menu) {
    menu_screen_result result;
    if (!isatty(STDIN_FILENO)) {
        result.error = no_terminal_error;
        return result;
    }
    // Draw on the terminal even when standard output goes elsewhere.
    std::FILE* out = stdout;
    std::FILE* tty = nullptr;
    if (!isatty(STDOUT_FILENO)) {
        tty = std::fopen("/dev/tty", "w");
        if (!tty) {
            result.error = no_terminal_error;
            return result;
        }
        out = tty;
    }
    std::fflush(stdout);
    // ncurses takes over these signals for as long as it thinks it runs;
    // they go back as they were once the dialogue is over, so that Ctrl+C
    // during the show does not land in a screen that no longer exists.
    const int taken[] = {SIGINT, SIGTERM, SIGTSTP, SIGWINCH};
    struct sigaction saved[std::size(taken)];
    for (std::size_t i = 0; i < std::size(taken); ++i) sigaction(taken[i], nullptr, &saved[i]);
    auto give_signals_back = [&] {
        for (std::size_t i = 0; i < std::size(taken); ++i) sigaction(taken[i], &saved[i], nullptr);
    };
    SCREEN* screen = newterm(nullptr, out, stdin);
    if (!screen) {
        give_signals_back();
        if (tty) std::fclose(tty);
        result.error = no_terminal_error;
        return result;
    }
    set_term(screen);
    set_escdelay(25);  // Esc on its own, not the start of an arrow key
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);

    int errors_in_a_row = 0;
    int first_item[3] = {0, 0, 0};
    while (menu.outcome() == menu_outcome::open) {
        draw(menu, first_item);
        const int ch = getch();
        if (ch == ERR) {
            // A signal may cut one read short; a terminal that is gone
            // gives nothing but errors.
            if (++errors_in_a_row == 100) break;
            continue;
        }
        errors_in_a_row = 0;
        if (ch != KEY_RESIZE) menu.press(key_of(ch));
    }
    result.outcome = menu.outcome();
    if (result.outcome == menu_outcome::open) {
        result.outcome = menu_outcome::cancelled;
        result.error = no_terminal_error;
    }

    erase();
    refresh();
    endwin();
    // Leave the text screen cleared, wherever the terminal keeps its pages.
    if (const char* clear = tigetstr(const_cast<char*>("clear")); clear && clear != reinterpret_cast<char*>(-1))
        std::fputs(clear, out);
    std::fflush(out);
    delscreen(screen);
    give_signals_back();
    if (tty) std::fclose(tty);
    return result;
}

}  // namespace platform::live
