// The field steps cell by cell, exactly as the show states them, for
// checking the frame loops bit for bit. Sums wrap as 32-bit registers do;
// >> is the arithmetic shift (the floor).
#pragma once

#include <cstdint>

namespace reference {

inline std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

inline std::int32_t neighbour_sum(const std::int32_t* s, int y, int x) {
    return wrap(std::int64_t{s[320 * y + x - 1]} + s[320 * y + x + 1] + s[320 * (y - 1) + x] + s[320 * (y + 1) + x]);
}

inline void water_step(std::int32_t* target, const std::int32_t* source) {
    for (int y = 1; y <= 198; ++y)
        for (int x = 1; x <= 318; ++x) {
            const std::int32_t i = 320 * y + x;
            std::int32_t t = wrap(std::int64_t{neighbour_sum(source, y, x) >> 1} - target[i]);
            if (t < 0) t = wrap(-std::int64_t{t});
            target[i] = wrap(std::int64_t{t} - (wrap(std::int64_t{t} - i) >> 6));
        }
}

inline void ripple_step(std::int32_t* target, const std::int32_t* source) {
    for (int y = 1; y <= 198; ++y)
        for (int x = 1; x <= 318; ++x) {
            const int i = 320 * y + x;
            target[i] = wrap(std::int64_t{neighbour_sum(source, y, x) >> 2} - target[i]);
        }
}

inline void smear_step(std::int32_t* target, const std::int32_t* source) {
    for (int y = 1; y <= 198; ++y)
        for (int x = 1; x <= 318; ++x) target[320 * y + x] = neighbour_sum(source, y, x) >> 2;
}

}  // namespace reference
