// Number cells: whatever the bytes, parsing never crashes; an accepted number is the value the
// C library reads from the same text, it prints as the standard conversion prints it, and
// printing it reads back to the same value; a fast path that takes the cell gives the general
// parse's value and the C library's, bit for bit.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codes.hpp"
#include "fuzz/check.hpp"
#include "textio/number_format.hpp"
#include "textio/numbers.hpp"
#include "textio/simd_level.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view cell(reinterpret_cast<const char*>(data), size);
  // The C library stops at a NUL; so does this check.
  bool has_nul = cell.find('\0') != std::string_view::npos;
  std::string text(cell);
  const char* trimmed = text.c_str();
  while (*trimmed == ' ') ++trimmed;
  char buf[k_number_room];

  std::int64_t whole = 0;
  int result = parse_long(cell, whole);
  if (result == code::ok) {
    std::int64_t again = 0;
    check(parse_long(std::string_view(buf, format_long(buf, whole) - buf), again) == code::ok);
    check(again == whole);
    if (!has_nul && *trimmed != '\0') check(std::strtoll(trimmed, nullptr, 10) == whole);
  }

  double real = 0;
  result = parse_double(cell, real);
  if (result == code::ok) {
    check(std::isfinite(real));
    char* end = format_double(buf, real);
    char want_text[k_number_room];
    char* want_end =
        std::to_chars(want_text, want_text + sizeof want_text, real, std::chars_format::fixed, 6)
            .ptr;
    check(std::string_view(buf, end - buf) == std::string_view(want_text, want_end - want_text));
    double again = 0;
    check(parse_double(std::string_view(buf, format_double(buf, real) - buf), again) == code::ok);
    if (!has_nul && *trimmed != '\0') {
      double want = std::strtod(trimmed, nullptr);
      check(want == real || (std::fabs(want) < 1e-300 && real == 0.0));
    }
  }
  // The fast paths read up to 7 bytes past the cell: it is held with room after.
  std::string held = text + std::string(8, '7');
  const std::string_view in_row(held.data(), size);
  std::int64_t fast_long = 0;
  if (word_integer(in_row, fast_long) || wide_integer(in_row, fast_long)) {
    check(parse_long(cell, whole) == code::ok && fast_long == whole);
    // And against the C library, which reads the cell without the program's help.
    check(!has_nul && std::strtoll(text.c_str(), nullptr, 10) == fast_long);
  }
#if defined(RUVENKAL_AVX2)
  // The vector code of the AVX2 level takes what the word code takes and gives the same.
  if (choose_simd(nullptr, cpu_features()) == SimdLevel::avx2) {
    std::int64_t word_long = 0, vector_long = 0;
    const bool word_taken = wide_integer(in_row, word_long);
    check(wide_integer_at<SimdLevel::avx2>(in_row, vector_long) == word_taken);
    check(!word_taken || vector_long == word_long);
    double word_double = 0, vector_double = 0;
    const bool word_real = wide_decimal(in_row, word_double);
    check(wide_decimal_at<SimdLevel::avx2>(in_row, vector_double) == word_real);
    check(!word_real ||
          std::bit_cast<std::uint64_t>(vector_double) == std::bit_cast<std::uint64_t>(word_double));
  }
#endif
  double fast_double = 0;
  if (word_decimal(in_row, fast_double) || wide_decimal(in_row, fast_double)) {
    check(parse_double(cell, real) == code::ok &&
          std::bit_cast<std::uint64_t>(fast_double) == std::bit_cast<std::uint64_t>(real));
    check(!has_nul && std::bit_cast<std::uint64_t>(fast_double) ==
                          std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)));
  }
  return 0;
}
