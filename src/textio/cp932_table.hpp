#pragma once

#include <cstdint>

// The characters of CP932, as tools/make_cp932_table.py writes them.
extern const std::uint16_t k_cp932_single[256];
// Rows by lead byte, 0x81-0x9F then 0xE0-0xFC; columns by trail byte, 0x40-0xFC.
extern const std::uint16_t k_cp932_double[60][189];
