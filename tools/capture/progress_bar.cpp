/*
 * Draws a one-line bar on standard error, redrawn in place after a carriage return; update()
 * limits redraws to one per 100 ms, and finish() draws the final line only if something was drawn
 * before.
 */
#include "tools/capture/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace capture {

void progress_bar::update(std::int64_t done_ns, std::int64_t frames) {
    const auto now = clock::now();
    // last_draw_ starts at the start time, so nothing appears in the first 100 ms.
    if (now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    draw(done_ns, frames, false);
}

void progress_bar::finish(std::int64_t done_ns, std::int64_t frames, bool complete) {
    if (!drawn_) return;
    draw(complete ? total_ns_ : done_ns, frames, true);
}

void progress_bar::draw(std::int64_t done_ns, std::int64_t frames, bool last) {
    const double fraction =
        total_ns_ > 0 ? std::clamp(static_cast<double>(done_ns) / static_cast<double>(total_ns_), 0.0, 1.0) : 1.0;
    const double elapsed = std::chrono::duration<double>(clock::now() - started_).count();
    const double fps = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0;
    // Remaining time assumes a steady rate: 40% done after 20 s gives 20*0.6/0.4 = 30 s, shown as
    // 0:30.
    const double left = fraction > 0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    constexpr int width = 30;
    const int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    const int l = static_cast<int>(left + 0.5);
    std::fprintf(stderr, "\r[%s] %3d%%  %6.0f frames/s  %d:%02d left ", bar, static_cast<int>(fraction * 100 + 0.5),
                 fps, l / 60, l % 60);
    if (last) std::fputc('\n', stderr);
    drawn_ = true;
    std::fflush(stderr);
}

}  // namespace capture
