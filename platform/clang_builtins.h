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
        // i8x16.swizzle gives 0 for an index past 15: a fills the lanes
        // that pick 0..15, b those that pick 16..31.
        const v128_t m = __builtin_bit_cast(v128_t, mask) & wasm_i8x16_splat(31);
        const v128_t from_a = wasm_i8x16_swizzle(__builtin_bit_cast(v128_t, a), m);
        const v128_t from_b = wasm_i8x16_swizzle(__builtin_bit_cast(v128_t, b), wasm_i8x16_sub(m, wasm_i8x16_splat(16)));
        return __builtin_bit_cast(Vector, wasm_v128_or(from_a, from_b));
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
