// Writes a reproducible sales table for benchmarks to standard output.
//
//   gen SEED ROWS          five columns: 店舗 商品 数量 金額 備考 (shop, item, quantity,
//                          amount, note), Shift_JIS, CR LF, about 43 bytes a row
//   gen SEED ROWS wide     200 columns: two keys, five numeric columns, 193 short texts
//
// Rows are ordered by shop and item, so each run of equal keys is one group.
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
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen SEED ROWS [wide]\n");
    return 2;
  }
  std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
  unsigned long rows = std::strtoul(argv[2], nullptr, 10);
  bool wide = argc > 3 && std::string_view(argv[3]) == "wide";
  Output out;

  out.put(k_shop);
  out.put("\t");
  out.put(k_item);
  if (wide) {
    for (int c = 3; c <= 200; ++c) {
      out.put("\tc");
      out.put(digits(c, 3));
    }
  } else {
    for (const std::string* title : {&k_qty, &k_amount, &k_note}) {
      out.put("\t");
      out.put(*title);
    }
  }
  out.put("\r\n");

  unsigned long shop = 0, item = 0, left_in_group = 0;
  std::string key;
  for (unsigned long row = 0; row < rows; ++row) {
    if (left_in_group == 0) {
      left_in_group = 1 + random() % 6;
      if (++item % 1000 == 0) ++shop;
      key.assign(k_shop).append(digits(shop, 5)).append("\t").append(k_item);
      key.append(digits(item, 7));
    }
    --left_in_group;
    out.put(key);
    if (wide) {
      for (int c = 3; c <= 7; ++c) {
        out.put("\t");
        out.put(std::to_string(random() % 100));
      }
      for (int c = 8; c <= 200; ++c) {
        out.put("\tx");
        out.put(std::to_string(random() % 10));
      }
    } else {
      unsigned long cents = random() % 500000;
      out.put("\t");
      out.put(std::to_string(1 + random() % 20));
      out.put("\t");
      out.put(std::to_string(cents / 100));
      out.put(".");
      out.put(digits(cents % 100, 2));
      out.put("\t");
      out.put(k_notes[random() % 4]);
    }
    out.put("\r\n");
  }
  return 0;
}
