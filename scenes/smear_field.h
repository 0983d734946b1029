// Random squares push the smear picture's offsets; averaging spreads them.
#pragma once

#include <cstdint>

void smear_step(std::int32_t* target, const std::int32_t* source);
// A smear step and then draw_mapped_picture of the field it wrote with the
// smear picture, as a pass makes them.
void smear_step_and_draw(std::int32_t* target, const std::int32_t* source);
void smear_scene();
