#include "scenes/slide_in.h"

#include "display/display.h"
#include "platform/platform.h"
#include "show/show_data.h"

void slide_in_picture(int k) {
    const std::uint8_t* picture = show_data + slide_in_picture_offset(k);
    for (int x = 320; x >= 1; --x) {
        wait_retrace();
        if (x >= 160) {
            // A growing slice at the right edge: picture columns 1..319-x.
            // Column 0 waits for the second half.
            for (int r = 0; r < 100; ++r) {
                const std::uint8_t* src = picture + row_offset[r] / 2;
                std::uint8_t* dst = screen + row_offset[50 + r] + x;
                for (int w = 319 - x; w >= 1; --w) dst[w] = src[w];
            }
        } else {
            // The whole picture moving left, black behind it.
            for (int r = 0; r < 100; ++r) {
                const std::uint8_t* src = picture + row_offset[r] / 2;
                std::uint8_t* dst = screen + row_offset[50 + r];
                for (int w = 0; w < 160; ++w) dst[x + w] = src[w];
                for (int c = x + 160; c < 320; ++c) dst[c] = 0;
            }
        }
    }
}
