#pragma once

#include <cstdint>

#include "parallel/parallel_plan.hpp"
#include "platform/platform.hpp"

// How many CPUs a process under LIMITS may keep busy: those of its affinity mask (else those
// online), fewer when a CPU quota allows less time than that, at least one; one alone when its
// CPU time in all is limited.
unsigned usable_cpus(const platform::CpuLimits& limits);

// Whether the data rows, from DATA_START to SIZE (the input's size; -1 when it is not a
// regular file), are worth condensing on several threads, and how many: set in PLAN.
//
// A regular file of a few MiB of data rows or more is, when the process may use more than one
// CPU: as many threads as it may use, at most 16. RUVENKAL_THREADS=N sets the count (1 keeps
// the one-thread path). RUVENKAL_CHUNK=N sets the bytes per range and takes any size of file;
// it is for tests, which need ranges of a few bytes to put range edges everywhere.
bool plan_threads(std::int64_t size, std::uint64_t data_start, ParallelPlan& plan);
