// The display state every back end shows: the frame buffer and the DAC.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

// How the display shows a 6-bit DAC component on an 8-bit output: 63 gives 255.
constexpr std::uint8_t expand_component(std::uint8_t c) {
    return static_cast<std::uint8_t>(((c & 63) << 2) | ((c & 63) >> 4));
}

// The 256-entry palette of 6-bit components, written through an index
// that auto-increments after every third component and wraps after 255.
class vga_dac {
public:
    void set_write_index(std::uint8_t index) {
        entry_ = index;
        component_ = 0;
    }
    void write_component(std::uint8_t value) {
        rgb_[entry_][component_] = static_cast<std::uint8_t>(value & 63);
        if (++component_ == 3) {
            component_ = 0;
            entry_ = static_cast<std::uint8_t>(entry_ + 1);
        }
        ++writes_;
    }
    const std::array<std::uint8_t, 3>& entry(int e) const { return rgb_[e]; }
    // Counts component writes; lets a back end tell when the palette changed.
    std::uint64_t writes() const { return writes_; }
    void reset() {
        rgb_ = {};
        entry_ = 0;
        component_ = 0;
        ++writes_;
    }

private:
    std::array<std::array<std::uint8_t, 3>, 256> rgb_{};
    std::uint8_t entry_ = 0;
    int component_ = 0;
    std::uint64_t writes_ = 0;
};

extern std::array<std::uint8_t, screen_size> frame_buffer;
extern vga_dac dac;

// The shown image: every pixel through the DAC, 8 bits per component,
// 320x200x3 bytes, row-major.
void render_rgb(std::uint8_t* rgb_out);

// The current palette as 8-bit components (256 x 3 bytes).
void palette_rgb8(std::uint8_t* out);

}  // namespace platform
