/*
 * Starts from the highest built level, lowers it to what the requested name and the processor's
 * features allow, and keeps the answer for the process.
 */
#include "textio/simd_level.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

CpuFeatures cpu_features() {
  CpuFeatures cpu;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  // GCC's and clang's runtime read cpuid once, and count AVX2 only where the system saves
  // the AVX registers.
  __builtin_cpu_init();
  cpu.sse2 = __builtin_cpu_supports("sse2");
  cpu.avx2 = __builtin_cpu_supports("avx2");
  cpu.bmi1 = __builtin_cpu_supports("bmi");
  cpu.bmi2 = __builtin_cpu_supports("bmi2");
#endif
  return cpu;
}

SimdLevel choose_simd(const char* asked, const CpuFeatures& cpu) {
  SimdLevel most = k_simd_built;
  if (asked != nullptr) {
    const std::string_view name = asked;
    if (name == "portable") most = SimdLevel::portable;
    // The min keeps "sse2" from raising a portable-only build.
    if (name == "sse2") most = std::min(most, SimdLevel::sse2);
  }
  // Indexed by SimdLevel's values, so the order must match the enum; the leading true stops the
  // loop at portable.
  const bool runs[] = {true, cpu.sse2, cpu.avx2 && cpu.bmi1 && cpu.bmi2};
  auto level = static_cast<int>(most);
  while (!runs[level]) --level;
  return static_cast<SimdLevel>(level);
}

SimdLevel simd_level() {
  // Initialized once, even under concurrent first calls; later environment changes have no effect.
  static const SimdLevel level = choose_simd(std::getenv("RUVENKAL_SIMD"), cpu_features());
  return level;
}
