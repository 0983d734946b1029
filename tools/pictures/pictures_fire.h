// Stand-in animation frames, shown under the fire palette (black, dark red
// to red, red to yellow, yellow to white; indices 137..255 carry colour).
#pragma once

#include "tools/pictures/pictures_common.h"

namespace pictures {

// The lowest and highest index an animation frame uses besides 0.
constexpr int fire_first_index = 140, fire_last_index = 255;

// n = 1..6: a burning countdown digit (6 down to 1) inside a ring whose lit
// arc shrinks by a sixth per frame. 320x100, index 0 transparent, all other
// indices multiples of 5 within fire_first_index..fire_last_index.
canvas animation_frame(int n);

// The angle of (dx, dy) clockwise from straight up, in 65536ths of a turn
// (screen coordinates: y grows downward).
int clockwise_angle(int dx, int dy);

}  // namespace pictures
