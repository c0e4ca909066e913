// Refuses, at compile time, the compiler settings that would change results.
// Every value the search produces is a function of the configuration and the
// seed only if each single-precision operation is rounded as written: no
// fast-math reassociation or finite-only assumptions (the failure value and
// NaN checks depend on them), and no excess precision in x87 registers.
// Included by every file that does the search's arithmetic.
#pragma once

#if defined(__FAST_MATH__)
#error "Ondara16 must not be built with -ffast-math or -Ofast: they change every result"
#elif defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__ != 0
#error "Ondara16 must not be built with -ffinite-math-only: it drops the NaN checks"
#elif defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0 && __FLT_EVAL_METHOD__ != -1
#error "Ondara16 needs float arithmetic without excess precision (on x86-32: -msse2 -mfpmath=sse)"
#endif
