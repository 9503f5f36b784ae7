#include "base/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "base/detail/byte_lanes.hpp"
#include "base/detail/json_tree.hpp"
#include "base/heap.hpp"
#include "base/utf8.hpp"

namespace qv::json {

namespace {

// Shortest round-trip digits of a finite float and the decimal exponent of the first one.
struct Digits {
  bool negative = false;
  char digits[24] = {};
  int count = 0;
  int exponent = 0;
};

template <typename F>
Digits shortest_digits(F value) {
  char buf[48];
  // Scientific form without a precision gives the fewest digits that read back exactly.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;  // the buffer holds any float
  Digits d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  ++p;  // 'e'
  bool neg_exp = false;
  if (*p == '+' || *p == '-') neg_exp = (*p++ == '-');
  int e = 0;
  for (; p < end; ++p) e = e * 10 + (*p - '0');
  d.exponent = neg_exp ? -e : e;
  return d;
}

// The shortest digits of a parsed float read off the text it was parsed from, where they are sure to
// be those: a text of at most 15 significant digits whose value Clinger's fast path gives exactly as
// `value` (a significand below 2^53 scaled by a power of ten up to 10^22: one rounding, and a normal
// double). Distinct decimals of at most 15 digits round to distinct doubles there (a double holds 15
// decimal digits), so no shorter decimal reads back as `value` and the text's own digits are the
// shortest ones; to_chars finds the same digits at several times the cost. A zero is read off its
// text too. False otherwise, and for a text made by no parse (a value and a text that do not agree are
// caught by the exact check).
bool digits_from_text(std::string_view text, double value, Digits& d) {
  // More than 15 digits take more than 17 bytes, but for a sign: most longer texts are let go at once.
  if (text.size() > 17 || text.empty()) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative != std::signbit(value)) return false;
  p += negative;
  const auto digit = [&] { return p < end && static_cast<unsigned char>(*p - '0') < 10; };
  std::uint64_t significand = 0;  // every digit, the point left out: at most 17 of them
  while (digit()) significand = significand * 10 + static_cast<std::uint64_t>(*p++ - '0');
  int scale = 0;  // the power of ten of the last digit
  if (p < end && *p == '.') {
    ++p;
    while (digit()) {
      significand = significand * 10 + static_cast<std::uint64_t>(*p++ - '0');
      --scale;
    }
  }
  if (p < end) {
    if (*p != 'e' && *p != 'E') return false;
    ++p;
    bool negative_exponent = false;
    if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
    if (!digit()) return false;
    // Up to 15 exponent digits fit in 17 bytes, more than an int holds: the exponent is capped where
    // the scale check below lets the text go all the same.
    int e = 0;
    while (digit()) e = std::min(e * 10 + (*p++ - '0'), 100'000);
    scale += negative_exponent ? -e : e;
  }
  if (p != end) return false;
  d.negative = negative;
  if (significand == 0) {
    if (value != 0) return false;
    d.digits[0] = '0';
    d.count = 1;
    d.exponent = 0;
    return true;
  }
  while (significand % 10 == 0) {
    significand /= 10;
    ++scale;
  }
  if (significand >= 1'000'000'000'000'000u || scale < -22 || scale > 22) return false;  // 16 digits and up
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double magnitude = scale < 0 ? static_cast<double>(significand) / kPowers[-scale]
                                     : static_cast<double>(significand) * kPowers[scale];
  if (magnitude != std::fabs(value)) return false;
  d.count = static_cast<int>(std::to_chars(d.digits, d.digits + sizeof d.digits, significand).ptr - d.digits);
  d.exponent = scale + d.count - 1;
  return true;
}

// The shortest digits of a whole number or a decimal of up to four places, found without the general
// search (to_chars took a tenth of writing a document, most of whose numbers are such: 36.0, 0.75):
// `value` is the double nearest m / 10^k for an m below 10^15, so the digits of m are the shortest
// ones by digits_from_text's argument (no other decimal of at most 15 digits reads back as `value`).
// False for other values, which take the search.
bool short_decimal_digits(double value, Digits& d) {
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e10)) return false;  // NaN too
  for (int k = 0; k < 5; ++k) {
    const double scaled = magnitude * kScales[k];
    const auto m = static_cast<std::uint64_t>(scaled + 0.5);
    const double whole = static_cast<double>(m);
    // Off by more than the product's rounding: no m of these places; the division confirms the rest.
    if (std::fabs(scaled - whole) > scaled * 0x1p-50 || whole / kScales[k] != magnitude) continue;
    d.negative = std::signbit(value);
    if (m == 0) {
      d.digits[0] = '0';
      d.count = 1;
      d.exponent = 0;
      return true;
    }
    std::uint64_t significand = m;
    int scale = -k;
    while (significand % 10 == 0) {
      significand /= 10;
      ++scale;
    }
    d.count = static_cast<int>(std::to_chars(d.digits, d.digits + sizeof d.digits, significand).ptr - d.digits);
    d.exponent = scale + d.count - 1;
    return true;
  }
  return false;
}

// Writes the number text of `d` at `p` (at most kMaxNumberText bytes) and gives the end.
constexpr std::size_t kMaxNumberText = 32;
char* write_digits(char* p, const Digits& d, int lowest_positional, int highest_positional) {
  if (d.negative) *p++ = '-';
  const int n = d.count;
  const int e = d.exponent;
  const auto copy = [&p](const char* from, int count) {
    std::memcpy(p, from, static_cast<std::size_t>(count));
    p += count;
  };
  if (e >= lowest_positional && e <= highest_positional) {
    if (e >= 0) {
      if (n <= e + 1) {
        copy(d.digits, n);
        std::memset(p, '0', static_cast<std::size_t>(e + 1 - n));
        p += e + 1 - n;
        copy(".0", 2);
      } else {
        copy(d.digits, e + 1);
        *p++ = '.';
        copy(d.digits + e + 1, n - e - 1);
      }
    } else {
      copy("0.", 2);
      std::memset(p, '0', static_cast<std::size_t>(-e - 1));
      p += -e - 1;
      copy(d.digits, n);
    }
    return p;
  }
  *p++ = d.digits[0];
  if (n > 1) {
    *p++ = '.';
    copy(d.digits + 1, n - 1);
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  return std::to_chars(p, p + 8, e < 0 ? -e : e).ptr;
}

void append_digits(std::string& out, const Digits& d, int lowest_positional, int highest_positional) {
  char buf[kMaxNumberText];
  out.append(buf, write_digits(buf, d, lowest_positional, highest_positional));
}

// The end of a string being written, through a raw cursor: the string's size is kept at its capacity
// while writing (grown without filling) and cut to the bytes written at the end. Going through
// push_back and append per token cost more than the bytes themselves.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out) { at_ = end_ = out.data() + out.size(); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;
  ~TextSink() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }

  // Room for `n` more bytes at the cursor.
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) grow(n);
    return at_;
  }
  void advance_to(char* p) { at_ = p; }
  void put(char c) { *room(1) = c, ++at_; }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    at_ += s.size();
  }
  std::size_t size() const { return static_cast<std::size_t>(at_ - out_.data()); }
  void cut(std::size_t size) { at_ = out_.data() + size; }

 private:
  void grow(std::size_t n) {
    const std::size_t used = size();
    // A sink starts with no room: the string's size is the bytes written. Room already reserved is
    // taken as it is; a text filling seven eighths of its buffer moves to one twice as large, here
    // rather than in the string's own growth (the writer's other tokens append to it directly) so
    // that a large buffer gets its huge pages.
    const std::size_t capacity = out_.capacity();
    if (used + n > capacity - capacity / 8) move_to(std::max({used + n, capacity * 2, std::size_t{256}}));
    // Bytes past `used` are written before they are read; leaving them unfilled spares a pass.
    out_.resize_and_overwrite(out_.capacity(), [](char*, std::size_t k) { return k; });
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  // A new buffer of `capacity` bytes holding the text so far. A large one is marked for huge pages
  // before anything is written to it: a long document's text is written once, start to end, and
  // taken 4 KB page by page its first touch costs more than writing it on virtual machines.
  void move_to(std::size_t capacity) {
    const std::size_t used = size();
    std::string bigger;
    bigger.reserve(capacity);
    if (capacity >= kHugeFrom) heap::prefer_huge_pages_in(bigger.data(), bigger.capacity());
    bigger.resize_and_overwrite(used, [&](char* p, std::size_t k) {
      std::memcpy(p, out_.data(), k);
      return k;
    });
    out_.swap(bigger);
  }

  static constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

  std::string& out_;
  char* at_;
  char* end_;
};

// The lanes of the eight bytes of `w` that need a look of their own in a string: a quote, a
// backslash, a byte below 0x20 or one from 0x80 up. Lanes do not borrow from each other.
inline std::uint64_t look_lanes(std::uint64_t w) {
  using namespace qv::detail::byte_lanes;
  return high(w) | below(w, 0x20) | equal_to(w, '"') | equal_to(w, '\\');
}
inline bool needs_look(std::uint64_t w) { return look_lanes(w) != 0; }

// append_string's text, written through a sink. False, with the sink where it was, when `text` is not
// valid UTF-8.
bool put_string(TextSink& out, std::string_view text, std::size_t plain = 0) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::size_t start_size = out.size();
  out.put('"');
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = plain;  // the bytes before it need no look (plain_prefix)
  while (i < n) {
    // Plain bytes eight at a time, then one by one up to the byte that needs a look.
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      if (needs_look(w)) break;
      i += 8;
    }
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t len = utf8::decode(text, i).len;
      if (len == 0) {
        out.cut(start_size);
        return false;
      }
      i += len;
      continue;
    }
    out.put(text.substr(run, i - run));
    char* p = out.room(6);
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\t': *p++ = 't'; break;
      case '\n': *p++ = 'n'; break;
      case '\f': *p++ = 'f'; break;
      case '\r': *p++ = 'r'; break;
      default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 15];
    }
    out.advance_to(p);
    run = ++i;
  }
  out.put(text.substr(run));
  out.put('"');
  return true;
}

// A string of the tree: one of up to 15 bytes without a byte that needs a look is copied in whole
// from its value (keys are mostly such), any other goes through put_string.
bool put_tree_string(TextSink& out, const String& s) {
  const detail::Cell& c = detail::TreeAccess::cell(s);
  if (!detail::is_boxed(c)) {
    const std::size_t n = s.size();
    std::uint64_t lo, hi;
    std::memcpy(&lo, c.bytes, 8);
    std::memcpy(&hi, c.bytes + 8, 8);
    const auto lanes = [](std::size_t bytes) {
      return bytes >= 8 ? qv::detail::byte_lanes::kHigh : qv::detail::byte_lanes::kHigh & ((std::uint64_t{1} << (8 * bytes)) - 1);
    };
    if ((look_lanes(lo) & lanes(n)) == 0 && (look_lanes(hi) & (n > 8 ? lanes(n - 8) : 0)) == 0) {
      char* p = out.room(18);
      p[0] = '"';
      std::memcpy(p + 1, c.bytes, 16);
      p[1 + n] = '"';
      out.advance_to(p + n + 2);
      return true;
    }
  }
  return put_string(out, s);
}

std::string non_finite_name(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-inf" : "inf";
}

}  // namespace

bool append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  Digits d;
  if (!short_decimal_digits(value, d)) d = shortest_digits(value);
  append_digits(out, d, -5, 15);
  return true;
}

bool append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) return false;
  // A whole number below 10^6 is its own shortest digits at 32 bits too: distinct decimals of at most
  // six digits are distinct floats.
  Digits d;
  const double wide = value;
  if (!(std::fabs(wide) < 1e6) || static_cast<double>(static_cast<std::int64_t>(wide)) != wide ||
      !short_decimal_digits(wide, d)) {
    d = shortest_digits(value);
  }
  append_digits(out, d, -6, 12);
  return true;
}

std::string f64_text(double value) {
  std::string s;
  append_f64(s, value);
  return s;
}

std::string f32_text(float value) {
  std::string s;
  append_f32(s, value);
  return s;
}

bool append_string(std::string& out, std::string_view text) {
  TextSink sink(out);
  return put_string(sink, text);
}

namespace {
bool append_tree(std::string& text, const Value& root, Layout layout, std::size_t depth = 0,
                 std::size_t max_depth = std::size_t(-1));
}  // namespace

// ---- Writer ---------------------------------------------------------------------------------------

namespace {

// How many bytes from the start of `k` are written as they are: none of them needs a look.
std::size_t plain_prefix(std::string_view k) {
  std::size_t i = 0;
  for (; i + 8 <= k.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, k.data() + i, 8);
    if (needs_look(w)) return i;
  }
  for (; i < k.size(); ++i) {
    const auto c = static_cast<unsigned char>(k[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return i;
  }
  return i;
}

// A text written as it is, between quotes.
bool plain_text(std::string_view k) { return plain_prefix(k) == k.size(); }

// A key of at most kPlainKeyBytes that is written as it is.
bool plain_key(std::string_view k) { return k.size() <= kPlainKeyBytes && plain_text(k); }

}  // namespace

Writer::Writer(Layout layout, KeyOrder order) : layout_(layout), order_(order) {}

Writer::Writer(std::string buffer, Layout layout, KeyOrder order)
    : layout_(layout), order_(order), out_(std::move(buffer)) {
  out_.clear();
}

Writer Writer::tree() {
  Writer w(Layout::compact);
  w.tree_ = true;
  return w;
}

void Writer::fail(std::string message) {
  if (error_) return;
  if (base_depth_ > 0 && !wrote_key_) {
    keyless_error_ = true;
  } else if (const std::string_view k = last_key(); !k.empty()) {
    message += " (key `";
    message += k;
    message += "`)";
  }
  error_ = Error{std::move(message)};
}

Writer Writer::part() const {
  Writer p(layout_, order_);
  p.max_depth_ = max_depth_;
  p.keep_pieces_ = keep_pieces_;
  // At least one level: a part always goes inside an array or object, and its refusals wait for a key.
  p.base_depth_ = std::max<std::size_t>(depth(), 1);
  return p;
}

void Writer::put_part(Writer&& part) {
  if (error_) return;
  if (tree_) return fail("a tree writer takes no parts");
  if (part.error_) {
    Error e = std::move(*part.error_);
    if (const std::string_view k = last_key(); part.keyless_error_ && !k.empty()) {
      e.message += " (key `";
      e.message += k;
      e.message += "`)";
    }
    error_ = std::move(e);
    return;
  }
  if (!part.done_ || !part.levels_.empty()) return fail("the JSON text is not complete");
  if (!before_value()) return;
  if (keep_pieces_) {
    if (!out_.empty()) {
      piece_bytes_ += out_.size();
      pieces_.push_back(std::exchange(out_, std::string()));
    }
    // A part made here keeps pieces too: its own come first.
    for (std::string& p : part.pieces_) pieces_.push_back(std::move(p));
    piece_bytes_ += part.size();
    pieces_.push_back(std::move(part.out_));
    part.pieces_.clear();
    part.piece_bytes_ = 0;
  } else {
    // A part made by a writer that keeps pieces may hold some of its own: they come first.
    for (const std::string& p : part.pieces_) out_ += p;
    out_ += part.out_;
    part.pieces_.clear();
    part.piece_bytes_ = 0;
  }
  std::string().swap(part.out_);  // the parts of a large text together are as large as it
  if (part.wrote_key_) {
    if (part.key_is_plain_) {
      std::memcpy(plain_key_, part.plain_key_, part.plain_key_size_);
      plain_key_size_ = part.plain_key_size_;
      key_is_plain_ = true;
    } else {
      key_ = std::move(part.key_);
      key_is_plain_ = false;
    }
  }
  after_value();
}

void Writer::next_piece(std::size_t bytes) {
  // A small text grows as a string does: a piece of its own would cost more than the copy spared.
  if (out_.size() < kSmallestPiece) return;
  // Each new piece twice as large as the last up to kPieceBytes, as the buffer would have grown.
  const std::size_t room = std::max(std::min(2 * out_.capacity(), kPieceBytes), bytes);
  piece_bytes_ += out_.size();
  pieces_.push_back(std::exchange(out_, std::string()));
  out_.reserve(room);
}

void Writer::newline_indent(std::size_t depth) {
  if (layout_ != Layout::pretty || tree_) return;
  // A line break and the indentation of the usual depths in one copy.
  static constexpr std::string_view kIndent =
      "\n                                                                "
      "                                                                ";
  const std::size_t n = 1 + depth * 2;
  if (n <= kIndent.size()) {
    out_.append(kIndent.data(), n);
    return;
  }
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

bool Writer::before_value() {
  if (error_) return false;
  if (levels_.empty()) {
    if (done_) {
      fail("a JSON text holds one value");
      return false;
    }
    return true;
  }
  Level& top = levels_.back();
  if (top.object) {
    if (!after_key_) {
      fail("an object member needs a key before its value");
      return false;
    }
    after_key_ = false;
    return true;
  }
  if (tree_) return true;
  const bool comma = top.count++ > 0;
  if (layout_ != Layout::pretty) {
    if (comma) out_.push_back(',');
    return true;
  }
  // The comma, the line break and the indentation in one step, as for a plain key.
  const std::size_t spaces = depth() * 2;
  const std::size_t size = out_.size();
  const std::size_t n = std::size_t{comma} + 1 + spaces;
  out_.resize_and_overwrite(size + n, [&](char* p, std::size_t) {
    p += size;
    if (comma) *p++ = ',';
    *p++ = '\n';
    std::memset(p, ' ', spaces);
    return size + n;
  });
  return true;
}

void Writer::after_value() {
  if (levels_.empty()) {
    done_ = true;
    return;
  }
  if (levels_.back().object && order_ == KeyOrder::sorted && !extras_.back().entries.empty())
    extras_.back().entries.back().end = out_.size();
}

void Writer::put(Value v) {
  if (levels_.empty()) {
    root_ = std::move(v);
    done_ = true;
    return;
  }
  LevelExtra& top = extras_.back();
  if (levels_.back().object) {
    top.members.push_back(Member{std::move(key_), std::move(v)});  // the key is spent
  } else {
    top.elements.push_back(std::move(v));
  }
}

void Writer::key(std::string_view k) {
  if (error_) return;
  room_for(k.size() + 8);
  if (levels_.empty() || !levels_.back().object || after_key_) {
    fail("a key is written only inside an object, before its value");
    return;
  }
  wrote_key_ = true;
  after_key_ = true;
  if (tree_) return set_key(k);
  Level& top = levels_.back();
  const bool comma = top.count++ > 0;
  if (order_ == KeyOrder::as_written && plain_key(k)) {
    std::memcpy(plain_key_, k.data(), k.size());
    plain_key_size_ = static_cast<std::uint8_t>(k.size());
    key_is_plain_ = true;
    // Most keys are a record's own names, plain ASCII: the separator, the line's indentation, the
    // quoted key and the colon are written in one step, where the general path below made a call and
    // a check of the buffer's room for each (keys were a tenth of writing a document).
    const bool pretty = layout_ == Layout::pretty;
    const std::size_t spaces = pretty ? depth() * 2 : 0;
    const std::size_t n = std::size_t{comma} + (pretty ? 1 + spaces : 0) + k.size() + (pretty ? 4 : 3);
    // The second argument is not the size asked for where the string grows (libstdc++ 12 gives its
    // new capacity), so the text goes after the bytes there were.
    const std::size_t size = out_.size();
    out_.resize_and_overwrite(size + n, [&](char* p, std::size_t) {
      p += size;
      if (comma) *p++ = ',';
      if (pretty) {
        *p++ = '\n';
        std::memset(p, ' ', spaces);
        p += spaces;
      }
      *p++ = '"';
      std::memcpy(p, k.data(), k.size());
      p += k.size();
      *p++ = '"';
      *p++ = ':';
      if (pretty) *p = ' ';
      return size + n;
    });
    return;
  }
  set_key(k);
  if (comma) out_.push_back(',');
  const std::size_t begin = out_.size();
  newline_indent(depth());
  if (!append_string(out_, k)) {
    fail("a key that is not valid UTF-8 has no JSON form");
    return;
  }
  out_.append(layout_ == Layout::pretty ? ": " : ":");
  if (order_ == KeyOrder::sorted) extras_.back().entries.push_back({std::string(k), begin, out_.size()});
}

void Writer::begin_level(bool object) {
  room_for(2);
  if (!before_value()) return;
  // A text nested deeper than the parser takes could be written but never opened again.
  if (!tree_ && depth() >= max_depth_) {
    fail("nesting deeper than " + std::to_string(max_depth_) +
         " levels of arrays and objects, which no reader of this program takes");
    return;
  }
  levels_.push_back(Level{object, 0});
  if (keeps_extras()) extras_.emplace_back();
  if (tree_) {
    extras_.back().key = key_;  // the key this container goes under, if its parent is an object
  } else {
    out_.push_back(object ? '{' : '[');
  }
}

void Writer::begin_object() { begin_level(true); }

void Writer::begin_array() { begin_level(false); }

// Puts the members of a finished object in key order, keeping the last of repeated keys. Each member's
// text was written with the same indentation wherever it stands, so only the order changes.
void Writer::sort_members(Level& level, LevelExtra& extra) {
  auto& entries = extra.entries;
  if (entries.size() < 2) return;
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].key < entries[b].key; });
  const std::size_t region_begin = entries.front().begin;
  std::string sorted;
  sorted.reserve(out_.size() - region_begin);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && entries[order[i + 1]].key == entries[order[i]].key) continue;
    if (kept++ > 0) sorted.push_back(',');
    const auto& e = entries[order[i]];
    sorted.append(out_, e.begin, e.end - e.begin);
  }
  out_.resize(region_begin);
  out_ += sorted;
  level.count = kept;
}

void Writer::end_object() {
  if (error_) return;
  room_for(2);
  if (levels_.empty() || !levels_.back().object || after_key_) {
    fail("end of an object that is not open or lacks a value");
    return;
  }
  Level& top = levels_.back();
  if (tree_) {
    Value done(Object::from_members(std::move(extras_.back().members)));
    key_ = std::move(extras_.back().key);
    extras_.pop_back();
    levels_.pop_back();
    put(std::move(done));
    return;
  }
  if (order_ == KeyOrder::sorted) {
    sort_members(top, extras_.back());
    extras_.pop_back();
  }
  const bool any = top.count > 0;
  levels_.pop_back();
  if (any) newline_indent(depth());
  out_.push_back('}');
  after_value();
}

void Writer::end_array() {
  if (error_) return;
  room_for(2);
  if (levels_.empty() || levels_.back().object) {
    fail("end of an array that is not open");
    return;
  }
  if (tree_) {
    Value done(std::move(extras_.back().elements));
    key_ = std::move(extras_.back().key);
    extras_.pop_back();
    levels_.pop_back();
    put(std::move(done));
    return;
  }
  if (order_ == KeyOrder::sorted) extras_.pop_back();
  const bool any = levels_.back().count > 0;
  levels_.pop_back();
  if (any) newline_indent(depth());
  out_.push_back(']');
  after_value();
}

void Writer::null() {
  room_for(5);
  if (!before_value()) return;
  if (tree_) return put(Value());
  out_.append("null");
  after_value();
}

void Writer::boolean(bool b) {
  room_for(6);
  if (!before_value()) return;
  if (tree_) return put(Value(b));
  out_.append(b ? "true" : "false");
  after_value();
}

void Writer::string(std::string_view s) {
  room_for(s.size() + 3);
  if (!before_value()) return;
  if (tree_) return put(Value(s));
  const std::size_t plain = plain_prefix(s);
  if (plain == s.size()) {
    // Most strings need no escape and no UTF-8 check (names, enumerations, ASCII text): quoted in one
    // step, as a plain key is.
    const std::size_t size = out_.size();
    out_.resize_and_overwrite(size + s.size() + 2, [&](char* p, std::size_t) {
      p += size;
      *p++ = '"';
      std::memcpy(p, s.data(), s.size());
      p[s.size()] = '"';
      return size + s.size() + 2;
    });
    after_value();
    return;
  }
  // The plain bytes found are not looked at again. The sink gives the text its size back when it goes.
  bool valid = false;
  {
    TextSink sink(out_);
    valid = put_string(sink, s, plain);
  }
  if (!valid) {
    fail("a string that is not valid UTF-8 has no JSON form");
    return;
  }
  after_value();
}

void Writer::signed_integer(std::int64_t i) {
  room_for(kMaxNumberText);
  if (!before_value()) return;
  if (tree_) return put(Value(i));
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
  after_value();
}

void Writer::unsigned_integer(std::uint64_t u) {
  room_for(kMaxNumberText);
  if (!before_value()) return;
  if (tree_) return put(Value(u));
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
  after_value();
}

void Writer::f64(double d) {
  room_for(kMaxNumberText);
  if (!before_value()) return;
  if (tree_) return put(Value(d));  // null when not finite
  if (!append_f64(out_, d)) {
    fail("the number " + non_finite_name(d) + " has no JSON form");
    return;
  }
  after_value();
}

void Writer::f32(float f) {
  room_for(kMaxNumberText);
  if (!before_value()) return;
  if (tree_) return put(Value(static_cast<double>(f)));  // widened, exactly; null when not finite
  if (!append_f32(out_, f)) {
    fail("the number " + non_finite_name(f) + " has no JSON form");
    return;
  }
  after_value();
}

void Writer::refuse(std::string message) {
  if (!tree_) return fail(std::move(message));
  if (before_value()) put(Value());
}

void Writer::value(const Value& root) {
  if (tree_) {
    if (before_value()) put(root);
    return;
  }
  // Where a value may stand, the tree is written whole, as to_pretty writes it; a string that is not
  // UTF-8 or nesting past the limit puts everything back and lets the walk below word the refusal.
  if (!error_ && (levels_.empty() ? !done_ : levels_.back().object == after_key_)) {
    room_for(kMaxNumberText);  // before the mark: no new piece is begun past it
    const std::size_t mark = out_.size();
    const bool key_pending = after_key_;
    const std::size_t count = levels_.empty() ? 0 : levels_.back().count;
    before_value();
    const std::size_t depth = this->depth();
    if (append_tree(out_, root, layout_, depth, ParseOptions{}.max_depth - depth)) {
      after_value();
      return;
    }
    out_.resize(mark);
    after_key_ = key_pending;
    if (!levels_.empty()) levels_.back().count = count;
  }
  struct Open {
    const Value* v;
    std::size_t next;
  };
  std::vector<Open> open;
  auto start = [&](const Value& v) {
    switch (v.kind()) {
      case Kind::null: null(); break;
      case Kind::boolean: boolean(*v.as_bool()); break;
      case Kind::unsigned_integer: unsigned_integer(*v.as_u64()); break;
      case Kind::signed_integer: signed_integer(*v.as_i64()); break;
      case Kind::floating: f64(v.if_float()->value); break;
      case Kind::string: string(*v.if_string()); break;
      case Kind::array:
        begin_array();
        open.push_back({&v, 0});
        break;
      case Kind::object:
        begin_object();
        open.push_back({&v, 0});
        break;
    }
  };
  start(root);
  while (!open.empty() && !error_) {
    const std::size_t top = open.size() - 1;
    const Value& v = *open[top].v;
    if (auto* a = v.if_array()) {
      if (open[top].next < a->size()) {
        start((*a)[open[top].next++]);
      } else {
        end_array();
        open.pop_back();
      }
    } else {
      auto members = v.if_object()->members();
      if (open[top].next < members.size()) {
        const Member& m = members[open[top].next++];
        key(m.key);
        start(m.value);
      } else {
        end_object();
        open.pop_back();
      }
    }
  }
}

Result<std::string> Writer::finish() && {
  if (error_) return std::unexpected(std::move(*error_));
  if (tree_) return std::unexpected(Error{"a tree writer writes no text"});
  if (!done_ || !levels_.empty()) return std::unexpected(Error{"the JSON text is not complete"});
  if (pieces_.empty()) return std::move(out_);
  std::size_t size = out_.size();
  for (const std::string& p : pieces_) size += p.size();
  std::string text;
  text.reserve(size);
  for (const std::string& p : pieces_) text += p;
  text += out_;
  return text;
}

Result<std::vector<std::string>> Writer::finish_pieces() && {
  const bool kept = !pieces_.empty();
  std::vector<std::string> pieces = std::move(pieces_);
  pieces_.clear();
  if (!kept) {
    // Nothing kept apart: the one text, checked as finish checks it.
    auto text = std::move(*this).finish();
    if (!text) return std::unexpected(std::move(text.error()));
    pieces.push_back(std::move(*text));
    return pieces;
  }
  if (error_) return std::unexpected(std::move(*error_));
  if (!done_ || !levels_.empty()) return std::unexpected(Error{"the JSON text is not complete"});
  if (!out_.empty()) pieces.push_back(std::move(out_));
  return pieces;
}

Result<Value> Writer::finish_tree() && {
  if (error_) return std::unexpected(std::move(*error_));
  if (!tree_) return std::unexpected(Error{"a text writer builds no value"});
  if (!done_ || !levels_.empty()) return std::unexpected(Error{"the JSON value is not complete"});
  return std::move(root_);
}

namespace {

// A size at least that of most texts of `root`: reserving it up front spares copying a large text
// several times as its buffer doubles (and touching twice the memory). Reserved bytes that stay
// unused cost nothing but address space.
std::size_t estimated_size(const Value& root, Layout layout) {
  struct Open {
    const Value* v;
    std::size_t depth;
  };
  std::vector<Open> pending;  // containers whose children are still to be counted
  std::size_t total = 0;
  const auto count = [&](const Value& v, std::size_t depth) {
    const std::size_t line = layout == Layout::pretty ? 2 * depth + 2 : 1;  // break, indent, comma
    switch (v.kind()) {
      case Kind::string: total += line + v.if_string()->size() + 2; break;
      case Kind::floating: total += line + 24; break;
      case Kind::array:
      case Kind::object:
        total += line + 2;
        // Siblings' blocks are asked for together, before the first is read.
        __builtin_prefetch(detail::cell_block(detail::TreeAccess::cell(v)));
        pending.push_back({&v, depth});
        break;
      default: total += line + 20; break;
    }
  };
  count(root, 0);
  while (!pending.empty()) {
    const Open o = pending.back();
    pending.pop_back();
    if (const Array* a = o.v->if_array()) {
      for (const Value& e : *a) count(e, o.depth + 1);
    } else {
      for (const Member& m : *o.v->if_object()) {
        total += m.key.size() + 4;
        count(m.value, o.depth + 1);
      }
    }
  }
  return total;
}

// The text of a whole tree, laid out byte for byte as Writer::value lays it out, without the
// writer's checks and bookkeeping per value: a tree is one value by construction and its objects hold
// their keys in order already. `depth` is the level the value stands at (its members are indented
// one deeper). False, with `out` unfinished, at a string or key that is not UTF-8, or when the tree
// nests deeper than `max_depth` levels below `depth`.
bool append_tree(std::string& text, const Value& root, Layout layout, std::size_t depth,
                 std::size_t max_depth) {
  const bool pretty = layout == Layout::pretty;
  struct Open {
    const Value* v;
    std::size_t next;
  };
  std::vector<Open> open;
  TextSink out(text);
  const auto indent = [&](std::size_t level) {
    if (!pretty) return;
    const std::size_t spaces = (depth + level) * 2;
    char* p = out.room(spaces + 1);
    *p++ = '\n';
    std::memset(p, ' ', spaces);
    out.advance_to(p + spaces);
  };
  const auto start = [&](const Value& v) {
    switch (v.kind()) {
      case Kind::null: out.put("null"); break;
      case Kind::boolean: out.put(*v.as_bool() ? std::string_view("true") : std::string_view("false")); break;
      case Kind::unsigned_integer: {
        char* p = out.room(kMaxNumberText);
        out.advance_to(std::to_chars(p, p + kMaxNumberText, *v.as_u64()).ptr);
        break;
      }
      case Kind::signed_integer: {
        char* p = out.room(kMaxNumberText);
        out.advance_to(std::to_chars(p, p + kMaxNumberText, *v.as_i64()).ptr);
        break;
      }
      case Kind::floating: {  // finite, as every float is
        const Value::Float f = *v.if_float();
        Digits d;
        if (f.text.empty() || !digits_from_text(f.text, f.value, d)) d = shortest_digits(f.value);
        out.advance_to(write_digits(out.room(kMaxNumberText), d, -5, 15));
        break;
      }
      case Kind::string: return put_tree_string(out, *v.if_string());
      case Kind::array:
        if (open.size() >= max_depth) return false;
        out.put('[');
        open.push_back({&v, 0});
        detail::prefetch_children(detail::TreeAccess::cell(v));
        break;
      case Kind::object:
        if (open.size() >= max_depth) return false;
        out.put('{');
        open.push_back({&v, 0});
        detail::prefetch_children(detail::TreeAccess::cell(v));
        break;
    }
    return true;
  };
  if (!start(root)) return false;
  while (!open.empty()) {
    const std::size_t level = open.size();
    Open& top = open.back();
    const Value* next = nullptr;
    if (const Array* a = top.v->if_array()) {
      if (top.next < a->size()) {
        if (top.next > 0) out.put(',');
        next = &(*a)[top.next++];
        indent(level);
      } else {
        const bool any = !a->empty();
        open.pop_back();
        if (any) indent(level - 1);
        out.put(']');
        continue;
      }
    } else {
      const auto members = top.v->if_object()->members();
      if (top.next < members.size()) {
        if (top.next > 0) out.put(',');
        const Member& m = members[top.next++];
        indent(level);
        if (!put_tree_string(out, m.key)) return false;
        out.put(pretty ? std::string_view(": ") : std::string_view(":"));
        next = &m.value;
      } else {
        const bool any = !members.empty();
        open.pop_back();
        if (any) indent(level - 1);
        out.put('}');
        continue;
      }
    }
    if (!start(*next)) return false;  // may grow `open`: `top` is not used after this
  }
  return true;
}

Result<std::string> write_tree(const Value& v, Layout layout) {
  std::string out;
  out.reserve(estimated_size(v, layout));
  if (append_tree(out, v, layout)) return out;
  // A string or key that is not UTF-8: the writer words the refusal, with the key it stood under.
  Writer w(layout);
  w.value(v);
  return std::move(w).finish();
}

}  // namespace

Result<std::string> to_pretty(const Value& v) { return write_tree(v, Layout::pretty); }

Result<std::string> to_compact(const Value& v) { return write_tree(v, Layout::compact); }

}  // namespace qv::json
