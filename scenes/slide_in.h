// A 160x100 picture slides in from the right edge along the middle band.
#pragma once

// Picture k (0..2); exactly 320 retrace waits whatever the music does.
void slide_in_picture(int k);
