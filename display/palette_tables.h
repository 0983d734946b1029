// The computed palettes of the show, as pure functions of the entry.
// Components are 6-bit (0..63), as the display's DAC takes them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga_state.h"

struct rgb6 {
    std::uint8_t red, green, blue;
    friend bool operator==(const rgb6&, const rgb6&) = default;
};

// Blue-to-white ramp: black rising to full blue on 0..127, full blue rising
// to white on 128..255, two entries per shade. At fade level L every
// component c is shown as min(c, L).
constexpr rgb6 ramp_palette_entry(int e, int level = 63) {
    auto cap = [level](int c) { return static_cast<std::uint8_t>(c < level ? c : level); };
    if (e < 128) return {cap(0), cap(0), cap(e / 2)};
    const int k = e - 128;
    return {cap(k / 2), cap(k / 2), cap(63)};
}

// One step of the fire palette's ramps: floor(63 k / 39), k = 0..39.
constexpr std::uint8_t fire_ramp_value(int k) { return static_cast<std::uint8_t>(63 * k / 39); }

// Black, dark red to red, red to yellow, yellow to white.
constexpr rgb6 fire_palette_entry(int e) {
    if (e < 136) return {0, 0, 0};
    if (e < 176) return {fire_ramp_value(e - 136), 0, 0};
    if (e < 216) return {63, fire_ramp_value(e - 176), 0};
    return {63, 63, fire_ramp_value(e - 216)};
}

// A stored 8-bit palette component as the display receives it.
constexpr std::uint8_t stored_component(std::uint8_t byte) { return static_cast<std::uint8_t>(byte >> 2); }

// How the display shows a 6-bit component is the display's own rule.
using platform::expand_component;
