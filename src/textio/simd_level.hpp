#pragma once

// The byte-search code the row loop runs, chosen once for the process: AVX2 (with BMI1 and
// BMI2), SSE2, or the portable code of ordinary words and bytes, which stays everywhere as
// the fallback and the reference. Higher is faster; each level needs the ones below it.
enum class SimdLevel { portable, sse2, avx2 };

// The levels this build holds. SSE2 where the compiler targets it (every x86-64 build and the
// 32-bit Windows one). AVX2 on x86-64 with GCC or clang, but not on Windows, which does not
// keep the stack aligned for AVX values. The AVX2 code is compiled for that target function
// by function (RUVENKAL_AVX2_CODE), never a whole file: an inline function of a header built
// for AVX2 could be the copy the linker keeps for every caller.
#if defined(__SSE2__)
#define RUVENKAL_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define RUVENKAL_AVX2 1
#define RUVENKAL_AVX2_CODE gnu::target("avx2,bmi,bmi2")
#endif

// The level any caller may use without asking the processor: what the build targets.
#if defined(RUVENKAL_SSE2)
constexpr SimdLevel k_simd_default = SimdLevel::sse2;
#else
constexpr SimdLevel k_simd_default = SimdLevel::portable;
#endif
// The highest level this build holds; it holds every one below it too.
#if defined(RUVENKAL_AVX2)
constexpr SimdLevel k_simd_built = SimdLevel::avx2;
#else
constexpr SimdLevel k_simd_built = k_simd_default;
#endif

// What the processor runs, the system's saving of AVX registers included.
struct CpuFeatures {
  bool sse2 = false;
  bool avx2 = false;
  bool bmi1 = false;
  bool bmi2 = false;
};

// This processor's features.
CpuFeatures cpu_features();

// The highest level that this build holds and CPU runs, no higher than the one ASKED names
// ("portable", "sse2" or "avx2"): a level the processor lacks falls back to the best below it.
// Any other text, the empty one, or null asks for none in particular: the best there is.
SimdLevel choose_simd(const char* asked, const CpuFeatures& cpu);

// The level of this process: choose_simd of the environment variable RUVENKAL_SIMD and of this
// processor, chosen at the first call. It says nothing of a value it does not take: a switch
// for tests and for working round a fault, not a setting a run may fail on.
SimdLevel simd_level();
