#include "driver/threads.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::uint64_t k_least_data = std::uint64_t{4} << 20;
constexpr unsigned k_default_most = 16;
constexpr unsigned k_most = 256;

// The positive number in the environment variable NAME, or 0 when it is unset or not one.
std::uint64_t setting(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return 0;
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc{} && stop == end ? value : 0;
}
}  // namespace

unsigned usable_cpus(const platform::CpuLimits& limits) {
  // A limit on CPU time counts the time of every thread together, and several threads spend
  // more of it in all than one does (the joins, the lines at range edges read twice, the
  // waiting: up to half as much again), so a run that one thread finishes within the limit
  // could be killed on several. How much the run will need is not known before it, so under
  // any such limit, one thread.
  if (limits.time_limit) return 1;
  unsigned cpus = limits.affinity > 0 ? limits.affinity : limits.online;
  if (limits.quota > 0) {
    // A quota of 1.5 CPUs keeps two busy half the time each: time-sliced, not refused.
    const double allowed = std::ceil(limits.quota);
    if (cpus == 0 || allowed < cpus) cpus = static_cast<unsigned>(std::min(allowed, 4096.0));
  }
  return std::max(cpus, 1u);
}

bool plan_threads(std::int64_t size, std::uint64_t data_start, ParallelPlan& plan) {
  if (size < 0) return false;
  std::uint64_t threads = setting("RUVENKAL_THREADS");
  if (threads == 0) threads = std::min(usable_cpus(platform::cpu_limits()), k_default_most);
  plan.threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, k_most));
  if (plan.threads < 2) return false;
  if (std::uint64_t chunk = setting("RUVENKAL_CHUNK"); chunk > 0) {
    plan.chunk = static_cast<std::size_t>(chunk);
    return true;
  }
  return static_cast<std::uint64_t>(size) >= data_start + k_least_data;
}
