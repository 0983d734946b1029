// GCC built-ins the show's frame loops use that clang, the compiler behind
// emscripten, does not have. The WebAssembly build includes this header
// before every source of the show (-include), so the show's own files
// compile unchanged.
#pragma once

#if defined(__clang__)

// __builtin_shuffle(a, b, mask): element i of the result is element
// mask[i] of the concatenation of a and b (the mask taken modulo its size).
template <class Vector, class Mask>
inline Vector show_builtin_shuffle(Vector a, Vector b, Mask mask) {
    constexpr int n = static_cast<int>(sizeof(Vector) / sizeof(a[0]));
    Vector r = a;
    for (int i = 0; i < n; ++i) {
        const int k = static_cast<int>(mask[i]) & (2 * n - 1);
        r[i] = k < n ? a[k] : b[k - n];
    }
    return r;
}
#define __builtin_shuffle show_builtin_shuffle

#endif
