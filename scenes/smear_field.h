// Random squares push the smear picture's offsets; averaging spreads them.
#pragma once

#include <cstdint>

void smear_step(std::int32_t* target, const std::int32_t* source);
void smear_scene();
