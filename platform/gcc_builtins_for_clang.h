// GCC built-ins the show's frame loops use that clang, the compiler behind
// emscripten, does not have. The WebAssembly build includes this header
// before every source of the show (-include), so the show's own files
// compile unchanged.
#pragma once

#if defined(__clang__)

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// __builtin_shuffle(a, b, mask): element i of the result is element
// mask[i] of the concatenation of a and b (the mask taken modulo its size).
template <class Vector, class Mask>
inline Vector show_builtin_shuffle(Vector a, Vector b, Mask mask) {
    constexpr int n = static_cast<int>(sizeof(Vector) / sizeof(a[0]));
#if defined(__wasm_simd128__)
    if constexpr (n == 16 && sizeof(Vector) == 16) {
        // Both sources swizzled by the low four bits, then each lane taken
        // from a or b by bit 4. (Indices stay within 0..15: what a swizzle
        // does past 15 is not left to the optimiser's constant folding.)
        const v128_t m = __builtin_bit_cast(v128_t, mask) & wasm_i8x16_splat(31);
        const v128_t lane = m & wasm_i8x16_splat(15);
        const v128_t from_a = wasm_i8x16_swizzle(__builtin_bit_cast(v128_t, a), lane);
        const v128_t from_b = wasm_i8x16_swizzle(__builtin_bit_cast(v128_t, b), lane);
        return __builtin_bit_cast(Vector, wasm_v128_bitselect(from_a, from_b, wasm_i8x16_lt(m, wasm_i8x16_splat(16))));
    }
#endif
    Vector r = a;
    for (int i = 0; i < n; ++i) {
        const int k = static_cast<int>(mask[i]) & (2 * n - 1);
        r[i] = k < n ? a[k] : b[k - n];
    }
    return r;
}
#define __builtin_shuffle show_builtin_shuffle

#endif
