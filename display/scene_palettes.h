// The palettes of the later scenes: fire, black and the three stored ones.
#pragma once

void set_fire_palette();
void set_black_palette();
void fade_in_water_palette();
void set_still_picture_palette();
void set_smear_palette();
