// Still banners faded in and out, and a still picture under its own palette.
#pragma once

#include <cstdint>

void still_banner_scene(std::int32_t offset);
void still_picture_scene();
