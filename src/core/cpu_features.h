#pragma once

namespace quorvel {

// Whether this processor runs AVX2: the chip ships as one binary for every
// x86 processor and picks its vector kernels at run time.
inline bool hasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = [] {
        // Maybe called while the library loads, before libgcc's own
        // constructor has looked at the processor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

} // namespace quorvel
