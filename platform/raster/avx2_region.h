// Opens and closes a stretch of code whose functions are compiled for AVX2 beside the baseline
// ones; callers check the processor at run time before any of it runs. GCC takes a target
// pragma, clang an attribute applied to every function in the stretch.
#pragma once

#if defined(__clang__)
#define ORN_AVX2_REGION_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ORN_AVX2_REGION_END _Pragma("clang attribute pop")
#else
#define ORN_AVX2_REGION_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ORN_AVX2_REGION_END _Pragma("GCC pop_options")
#endif
