#pragma once

#include <cstdlib>

// A property a fuzz target asserts: when it fails, abort, so that libFuzzer keeps the input
// and the corpus replay fails.
inline void check(bool ok) {
  if (!ok) std::abort();
}
