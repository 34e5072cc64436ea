// Writes a reproducible sales table for benchmarks to standard output.
//
//   gen SEED ROWS          five columns: 店舗 商品 数量 金額 備考 (shop, item, quantity,
//                          amount, note), Shift_JIS, CR LF, about 43 bytes a row
//   gen SEED ROWS wide     200 columns: two keys, five numeric columns, 193 short texts
//   gen SEED ROWS giant    the five columns, every row with shop A and item B: one group
//   gen SEED ROWS long     the five columns, quantities of 12 to 15 digits and amounts of 13
//                          to 15 significant digits
//   gen SEED ROWS longreal the five columns, quantities of 15 digits and amounts of 18
//                          significant digits, more than a double holds
//   gen SEED ROWS ten      two keys, five integer columns c003-c007, five amounts c008-c012
//                          and a note
//   gen SEED ROWS shape [OPTION...]
//                          the tables of bench/shapes, ASCII titles: key, n and x, one-row
//                          groups, one-digit counts and short reals, CR LF
//                          (R000000001<TAB>7<TAB>1.25); the options change one thing each:
//                            group=N  N rows a group; 0: the whole table one group
//                            key=N    keys of N bytes, padded before the group's number, so
//                                     that two keys differ only at their ends
//                            sjis     keys of Shift_JIS text (店舗 and wide digits)
//                            whole    reals with no point (3), written back with six decimals
//                            six      reals with six decimals (1.250000), as they are written
//                            ten      five counts n1-n5 and five reals x1-x5
//                            width=N  a last column, note, pads each row to N bytes
//                            lf       LF line ends
//
// Rows are ordered by shop and item (by key in the shape tables), so each run of equal keys is
// one group.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {
// Shift_JIS texts.
const std::string k_shop = "\x93\x58\x95\xdc";    // 店舗
const std::string k_item = "\x8f\xa4\x95\x69";    // 商品
const std::string k_qty = "\x90\x94\x97\xca";     // 数量
const std::string k_amount = "\x8b\xe0\x8a\x7a";  // 金額
const std::string k_note = "\x94\xf5\x8d\x6c";    // 備考
const char* const k_notes[] = {
    "\x92\xa9\x8e\x73\x93\xc1\x94\x84",  // 朝市特売
    "\x94\xa0\x94\x84\x82\xe8\x95\x69",  // 箱売り品
    "\x91\xa1\x93\x9a\x97\x70\x95\x69",  // 贈答用品
    "\x95\xd4\x95\x69\x82\xc8\x82\xb5",  // 返品なし
};

enum class Kind { narrow, wide, giant, long_numbers, long_reals, ten, shape };

enum class Reals { cents, whole, six };

struct Shape {
  unsigned long group = 1;
  std::size_t key = 10;
  bool sjis = false;
  Reals reals = Reals::cents;
  int totals = 1;  // of each type
  std::size_t width = 0;
  bool lf = false;
};

class Output {
 public:
  ~Output() { flush(); }
  void put(std::string_view s) {
    if (buf_.size() + s.size() > (1 << 20)) flush();
    buf_.append(s);
  }
  void flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

// VALUE in decimal, at least WIDTH digits.
std::string digits(unsigned long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lu", width, value);
  return buf;
}

// A number of exactly WIDTH digits (at most 19), the first not 0.
std::string random_digits(std::mt19937_64& random, int width) {
  unsigned long low = 1;
  for (int i = 1; i < width; ++i) low *= 10;
  return std::to_string(low + random() % (9 * low));
}

// CENTS as an amount with two decimals: 1234.05.
std::string amount(unsigned long cents) {
  return std::to_string(cents / 100) + "." + digits(cents % 100, 2);
}

// Reads the options after `shape`; false on one it does not know.
bool parse_shape(int argc, char** argv, Shape& shape) {
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    const auto number = [&](std::string_view name, auto& value) {
      if (option.substr(0, name.size()) != name) return false;
      value = std::strtoull(argv[i] + name.size(), nullptr, 10);
      return true;
    };
    if (number("group=", shape.group) || number("key=", shape.key) || number("width=", shape.width))
      continue;
    if (option == "sjis") {
      shape.sjis = true;
    } else if (option == "whole") {
      shape.reals = Reals::whole;
    } else if (option == "six") {
      shape.reals = Reals::six;
    } else if (option == "ten") {
      shape.totals = 5;
    } else if (option == "lf") {
      shape.lf = true;
    } else {
      return false;
    }
  }
  return true;
}

// Group NUMBER's key: R and nine digits, or 店舗 and eight wide digits, after as many bytes of
// padding as make it SHAPE's length.
std::string shape_key(const Shape& shape, unsigned long number) {
  std::string tail;
  if (shape.sjis) {
    tail = "\x93\x58\x95\xdc";  // 店舗
    for (char c : digits(number % 100000000, 8)) tail.append({'\x82', char(0x4f + (c - '0'))});
  } else {
    tail = "R" + digits(number % 1000000000, 9);
  }
  return std::string(shape.key > tail.size() ? shape.key - tail.size() : 0, 'K') + tail;
}

void write_shape(const Shape& shape, std::mt19937_64& random, unsigned long rows, Output& out) {
  const std::string_view end = shape.lf ? "\n" : "\r\n";
  out.put("key");
  for (const char* type : {"n", "x"}) {
    for (int c = 1; c <= shape.totals; ++c) {
      out.put("\t");
      out.put(type);
      if (shape.totals > 1) out.put(std::to_string(c));
    }
  }
  if (shape.width > 0) out.put("\tnote");
  out.put(end);

  std::string key = shape_key(shape, 0), row;
  for (unsigned long i = 0; i < rows; ++i) {
    if (shape.group > 0 && i % shape.group == 0) key = shape_key(shape, i / shape.group + 1);
    row.assign(key);
    for (int c = 0; c < shape.totals; ++c)
      row.append("\t").append(std::to_string(1 + random() % 9));
    for (int c = 0; c < shape.totals; ++c) {
      row.append("\t").append(std::to_string(1 + random() % 9));
      if (shape.reals == Reals::cents) row.append(".").append(digits(random() % 100, 2));
      if (shape.reals == Reals::six) row.append(".").append(digits(random() % 1000000, 6));
    }
    if (shape.width > 0) {
      const std::size_t used = row.size() + 1 + end.size();
      row.append("\t").append(shape.width > used ? shape.width - used : 1, 'x');
    }
    row.append(end);
    out.put(row);
  }
}
}  // namespace

int main(int argc, char** argv) {
  const std::string_view name = argc > 3 ? argv[3] : "narrow";
  Kind kind = Kind::narrow;
  if (name == "wide") kind = Kind::wide;
  if (name == "giant") kind = Kind::giant;
  if (name == "long") kind = Kind::long_numbers;
  if (name == "longreal") kind = Kind::long_reals;
  if (name == "ten") kind = Kind::ten;
  if (name == "shape") kind = Kind::shape;
  Shape shape;
  if (argc < 3 || (argc > 4 && kind != Kind::shape) || (kind == Kind::narrow && name != "narrow") ||
      !parse_shape(argc, argv, shape)) {
    std::fprintf(stderr,
                 "usage: gen SEED ROWS [narrow|wide|giant|long|longreal|ten]\n"
                 "       gen SEED ROWS shape [group=N] [key=N] [sjis] [whole|six] [ten]"
                 " [width=N] [lf]\n");
    return 2;
  }
  std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
  unsigned long rows = std::strtoul(argv[2], nullptr, 10);
  Output out;
  if (kind == Kind::shape) {
    write_shape(shape, random, rows, out);
    return 0;
  }

  out.put(k_shop);
  out.put("\t");
  out.put(k_item);
  if (kind == Kind::wide || kind == Kind::ten) {
    for (int c = 3; c <= (kind == Kind::wide ? 200 : 12); ++c) {
      out.put("\tc");
      out.put(digits(c, 3));
    }
  } else {
    out.put("\t");
    out.put(k_qty);
    out.put("\t");
    out.put(k_amount);
  }
  if (kind != Kind::wide) {
    out.put("\t");
    out.put(k_note);
  }
  out.put("\r\n");

  unsigned long shop = 0, item = 0, left_in_group = 0;
  std::string key = kind == Kind::giant ? "A\tB" : "";
  for (unsigned long row = 0; row < rows; ++row) {
    // The giant table draws its group lengths too, so its other cells are the narrow table's.
    if (left_in_group == 0) {
      left_in_group = 1 + random() % 6;
      if (++item % 1000 == 0) ++shop;
      if (kind != Kind::giant) {
        key.assign(k_shop).append(digits(shop, 5)).append("\t").append(k_item);
        key.append(digits(item, 7));
      }
    }
    --left_in_group;
    out.put(key);
    switch (kind) {
      case Kind::wide:
        for (int c = 3; c <= 7; ++c) {
          out.put("\t");
          out.put(std::to_string(random() % 100));
        }
        for (int c = 8; c <= 200; ++c) {
          out.put("\tx");
          out.put(std::to_string(random() % 10));
        }
        break;
      case Kind::narrow:
      case Kind::giant: {
        unsigned long cents = random() % 500000;
        out.put("\t");
        out.put(std::to_string(1 + random() % 20));
        out.put("\t");
        out.put(amount(cents));
        break;
      }
      case Kind::long_numbers:
        out.put("\t");
        out.put(random_digits(random, 12 + random() % 4));
        out.put("\t");
        out.put(random_digits(random, 11 + random() % 3));
        out.put(".");
        out.put(digits(random() % 100, 2));
        break;
      case Kind::long_reals:
        out.put("\t");
        out.put(random_digits(random, 15));
        out.put("\t");
        out.put(random_digits(random, 16));
        out.put(".");
        out.put(digits(random() % 100, 2));
        break;
      case Kind::ten:
        for (int c = 3; c <= 7; ++c) {
          out.put("\t");
          out.put(std::to_string(1 + random() % 20));
        }
        for (int c = 8; c <= 12; ++c) {
          out.put("\t");
          out.put(amount(random() % 500000));
        }
        break;
      case Kind::shape:  // written above, by write_shape()
        break;
    }
    if (kind != Kind::wide) {
      out.put("\t");
      out.put(k_notes[random() % 4]);
    }
    out.put("\r\n");
  }
  return 0;
}
