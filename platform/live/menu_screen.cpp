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

#include "platform/live/menu_drawing.h"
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

// The terminal as the dialogue's text surface.
class curses_surface final : public text_surface {
public:
    int height() const override { return LINES; }
    int width() const override { return COLS; }
    void put(int y, int x, const std::string& text, int max_columns, text_style style) override {
        const attr_t a = style == text_style::bold ? A_BOLD : style == text_style::reversed ? A_REVERSE : A_NORMAL;
        attron(a);
        mvaddnstr(y, x, text.c_str(), max_columns);
        attroff(a);
    }
};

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
    menu_scroll scroll;
    curses_surface terminal;
    while (menu.outcome() == menu_outcome::open) {
        erase();
        draw_menu(menu, terminal, scroll);
        refresh();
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
