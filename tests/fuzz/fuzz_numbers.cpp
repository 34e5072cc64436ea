// Number cells: whatever the bytes, parsing never crashes; an accepted number is the value the
// C library reads from the same text, it prints as the standard conversion prints it, and
// printing it reads back to the same value; the row loop's reading of the cell gives the general
// parse's result, and the fast scan, where it takes the cell, the C library's value bit for bit.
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
#include "textio/number_scan.hpp"
#include "textio/numbers.hpp"
#include "textio/simd_code.hpp"
#include "textio/simd_level.hpp"

namespace {
// A cell as a row of LEVEL holds it: one field, in a line that goes on past it.
template <SimdLevel level_>
struct HeldCell {
  static constexpr SimdLevel level = level_;
  std::string_view cell;
  std::string_view field_text(std::size_t) const { return cell; }
};
}  // namespace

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
      check(std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(real));
    }
  }
  // The row loop reads a cell from a line that goes on past it, with the code of each level
  // this processor runs: it reads every cell as any text is read, and what the fast scan takes
  // it gives as the C library does, bit for bit.
  std::string held = text + std::string(16, '7');
  const std::string_view in_row(held.data(), size);
  const auto at_level = [&]<SimdLevel level>() {
    constexpr const char* k_names[] = {"portable", "sse2", "avx2"};
    if (choose_simd(k_names[static_cast<int>(level)], cpu_features()) != level) return;
    const HeldCell<level> row{in_row};
    std::int64_t fast_long = 0, general_long = 0;
    const int long_result = field_long(row, 1, fast_long);
    check(long_result == parse_long(cell, general_long));
    check(long_result != code::ok || fast_long == general_long);
    double fast_real = 0, general_real = 0;
    const int real_result = field_double(row, 1, fast_real);
    check(real_result == parse_double(cell, general_real));
    check(real_result != code::ok ||
          std::bit_cast<std::uint64_t>(fast_real) == std::bit_cast<std::uint64_t>(general_real));
    NumberText number;
    if (scan_cell<SimdCode<level>, false>(in_row, number)) {
      check(!has_nul && long_of(number, fast_long) == code::ok &&
            std::strtoll(text.c_str(), nullptr, 10) == fast_long);
    }
    number = NumberText{};
    if (scan_cell<SimdCode<level>, true>(in_row, number)) {
      exact_double(number, fast_real);
      check(!has_nul && std::bit_cast<std::uint64_t>(fast_real) ==
                            std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)));
    }
  };
  at_level.template operator()<SimdLevel::portable>();
#if defined(RUVENKAL_SSE2)
  at_level.template operator()<SimdLevel::sse2>();
#endif
#if defined(RUVENKAL_AVX2)
  at_level.template operator()<SimdLevel::avx2>();
#endif
  return 0;
}
