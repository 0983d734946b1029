// What the sound configuration dialogue looks like on a text screen of
// any size, for the terminal (menu_screen.cpp) and the page's text panel
// (platform/web) alike: the layout of menu_layout.h, drawn on a surface
// that only knows how to put text at a place.
#pragma once

#include <string>

#include "platform/live/config_menu.h"

namespace platform::live {

enum class text_style { normal, bold, reversed };

class text_surface {
public:
    virtual ~text_surface() = default;
    virtual int height() const = 0;  // lines
    virtual int width() const = 0;   // columns
    // At most `max_columns` characters of `text` from row y, column x.
    virtual void put(int y, int x, const std::string& text, int max_columns, text_style style) = 0;
};

// Where each page's list of entries starts, kept from one key to the next
// so that a list scrolls only when it must.
struct menu_scroll {
    int first_item[3] = {0, 0, 0};
};

// Draws the dialogue as it stands on an empty surface.
void draw_menu(const config_menu& menu, text_surface& surface, menu_scroll& scroll);

}  // namespace platform::live
