#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

// Byte searches over the short spans of a table row (lines and fields of a few dozen bytes),
// in the code of a SimdLevel, the template argument LEVEL: a chunk of its width a step (32
// bytes with AVX2, 16 with SSE2, 8 in the portable code's ordinary words), and a tail too
// short for one as the level below would. For spans this short they beat memchr, whose
// call and set-up cost more than the scan itself; a line end not found in the first
// k_short_span bytes and one step more of a wide row is left to a search made for long spans.
// LEVEL must be built here (k_simd_built) and run by the processor: the row loop passes
// simd_level()'s; a caller that does not ask the processor passes k_simd_default, which every
// processor the build is for runs.
namespace find_byte_detail {
// How far find_either scans on its own before it hands a long span over to its far search.
// Rows of a narrow table end well within it.
constexpr std::ptrdiff_t k_short_span = 64;

// The searches written once over a level's primitives, CODE (see simd_code.hpp). A span
// shorter than a chunk goes to the level below; the level with none below looks at what is
// left after its chunks a byte at a time, the others at the last chunk of the span.
template <class Code, typename Found>
bool each_byte(const char* p, const char* end, char c, Found& found) {
  constexpr std::ptrdiff_t width = Code::width;
  constexpr bool lowest = std::is_void_v<typename Code::Below>;
  if constexpr (!lowest) {
    if (end - p < width) return each_byte<typename Code::Below>(p, end, c, found);
  }
  for (; end - p >= width; p += width) {
    for (auto hits = Code::equal(p, c); hits != 0; hits = Code::rest(hits)) {
      if (found(p + Code::first(hits))) return true;
    }
  }
  if constexpr (lowest) {
    for (; p < end; ++p) {
      if (*p == c && found(p)) return true;
    }
  } else if (p < end) {
    // The last chunk of the span, less the bytes already looked at.
    const char* last = end - width;
    for (auto hits = Code::equal(last, c) & Code::from(p - last); hits != 0;
         hits = Code::rest(hits)) {
      if (found(last + Code::first(hits))) return true;
    }
  }
  return false;
}

// FAR is null for a span handed down from the level above, too short to hand over. The first
// k_short_span bytes and one chunk are looked at with no test for the hand-over in the loop.
template <class Code, typename Far>
const char* find_either(const char* p, const char* end, char a, char b, Far& far) {
  constexpr std::ptrdiff_t width = Code::width;
  constexpr bool lowest = std::is_void_v<typename Code::Below>;
  constexpr bool hands_over = !std::is_null_pointer_v<Far>;
  if constexpr (!lowest) {
    if (end - p < width) {
      std::nullptr_t none = nullptr;
      return find_either<typename Code::Below>(p, end, a, b, none);
    }
  }
  const char* near = end;
  if constexpr (hands_over) {
    if (end - p > k_short_span + width) near = p + k_short_span + width;
  }
  for (; near - p >= width; p += width) {
    if (auto hits = Code::either(p, a, b)) return p + Code::first(hits);
  }
  if constexpr (hands_over) {
    if (near != end) return far(p, end);
  }
  if constexpr (lowest) {
    while (p < end && *p != a && *p != b) ++p;
    return p;
  } else if (p < end) {
    // The last chunk of the span: the bytes of it already looked at hold neither.
    const char* last = end - width;
    if (auto hits = Code::either(last, a, b)) return last + Code::first(hits);
  }
  return end;
}
}  // namespace find_byte_detail

// Calls FOUND(position) for each byte C in [P, END), in order, until FOUND returns true.
// Returns whether it did.
template <SimdLevel level, typename Found>
inline bool each_byte(const char* p, const char* end, char c, Found&& found) {
  return find_byte_detail::each_byte<SimdCode<level>>(p, end, c, found);
}

// The first byte A or B in [P, END), or END, by memchr.
inline const char* find_either_long(const char* p, const char* end, char a, char b) {
  const void* at_a = std::memchr(p, a, static_cast<std::size_t>(end - p));
  const char* stop = at_a ? static_cast<const char*>(at_a) : end;
  const void* at_b = std::memchr(p, b, static_cast<std::size_t>(stop - p));
  return at_b ? static_cast<const char*>(at_b) : stop;
}

// The first byte A or B in [P, END), or END. Past the first k_short_span bytes and one step,
// FAR(p, end) looks on: a search tuned for long spans.
template <SimdLevel level, typename Far>
inline const char* find_either(const char* p, const char* end, char a, char b, Far&& far) {
  return find_byte_detail::find_either<SimdCode<level>>(p, end, a, b, far);
}

// The same, with memchr for long spans: tuned to the machine it runs on, it goes faster there
// even in two passes.
template <SimdLevel level>
inline const char* find_either(const char* p, const char* end, char a, char b) {
  return find_either<level>(p, end, a, b, [a, b](const char* from, const char* to) {
    return find_either_long(from, to, a, b);
  });
}
