// The one file that sees simdjson. It declines (gives nothing) whenever it is not certain to give
// exactly the tree the reference reader gives; json::parse then asks the reference reader, so every
// message, line and column stays that reader's.
//
// What simdjson is used for, and why so little. Its On-Demand front end is compiled into the including
// file for the instruction set that file is built for, and this program is built for plain x86-64, so
// it ran simdjson's portable kernel: walking a 10 MB text without building anything took 9-12 ms,
// where the first stage of the kernel the processor supports (chosen at run time inside the library)
// takes 1-2 ms. Only that first stage is taken, through the library's implementation interface: it
// validates UTF-8, refuses control bytes inside strings (every kernel does, the portable one too) and
// lists where every token starts. The tokens are read here, straight into the tree: strings without
// escapes are copied as they stand, escapes are decoded here, numbers are checked against the grammar
// and converted here.
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/detail/byte_lanes.hpp"
#include "base/detail/json_arena.hpp"
#include "base/detail/json_parse.hpp"
#include "base/detail/json_tree.hpp"
#include "base/detail/thread_kept.hpp"

namespace qv::json::detail {
namespace {

// Thrown inside the builder only, caught below: a declined text unwinds the partial tree at once.
struct Decline {};

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Four hex digits of a \u escape; false when one is not a hex digit.
bool read_hex4(const char* p, std::uint32_t& out) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = p[k];
    std::uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
    v = v * 16 + d;
  }
  out = v;
  return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The content of a string with escapes, decoded into `out`. False for an escape the reference refuses:
// an unknown letter, a short or non-hex \u, a surrogate that is not a high one followed by a low one.
// The bytes between escapes were validated as UTF-8 by the first stage.
bool unescape(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  std::size_t i = 0;
  for (;;) {
    const void* found = std::memchr(raw.data() + i, '\\', raw.size() - i);
    if (!found) {
      out.append(raw.data() + i, raw.size() - i);
      return true;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - raw.data());
    out.append(raw.data() + i, at - i);
    if (at + 1 >= raw.size()) return false;
    i = at + 2;
    switch (raw[at + 1]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t cp;
        if (raw.size() - i < 4 || !read_hex4(raw.data() + i, cp)) return false;
        i += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low;
          if (raw.size() - i < 6 || raw[i] != '\\' || raw[i + 1] != 'u' || !read_hex4(raw.data() + i + 2, low) ||
              low < 0xDC00 || low > 0xDFFF)
            return false;
          i += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return false;
    }
  }
}

std::string_view string_of(const Cell& c) {
  if (is_boxed(c)) return {static_cast<const char*>(cell_block(c)), boxed_length(c)};
  return {reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(cell_tag(c) >> kLengthShift)};
}

// Reads the tokens the first stage found into a tree whose blocks come from the parse's arena. The
// tree is built as cells, moved byte for byte: children collect on one stack shared by every level
// (members as a key cell and a value cell, the value filled when it is read) and move into a block of
// exactly their number when their container closes, so each container takes one block and each child's
// 16 bytes are copied once. Whatever is still on the stacks when the text is declined is freed with the
// builder.
class Builder {
 public:
  Builder(const ParseOptions& options, const char* text, std::size_t size, const std::uint32_t* starts,
          std::size_t count)
      : options_(options), text_(text), size_(size), starts_(starts), count_(count), arena_(size), leaves_(size / 4) {
    frames_.reserve(32);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder() {
    for (const Cell& c : items_) TreeAccess::adopt(c);
    for (const Cell& c : members_) TreeAccess::adopt(c);
    TreeAccess::adopt(root_);
  }

  // The one value of the text, its containers opened and closed on a stack of their own.
  Value run() {
    for (;;) {
      if (++values_ > options_.max_values) throw Decline{};  // the reference reader says where
      const std::size_t at = token();
      const char c = text_[at];
      if (c == '{' || c == '[') {
        if (frames_.size() >= options_.max_depth) throw Decline{};
        const bool object = c == '{';
        if (text_[token(1)] == (object ? '}' : ']')) {
          put(empty_cell(object ? Kind::object : Kind::array));
          next_ += 2;
        } else {
          frames_.push_back({object, object ? members_.size() : items_.size()});
          ++next_;
          if (object) key();
          continue;
        }
      } else {
        put(scalar(at, c));
        ++next_;
      }
      // Separators, and every container that ends here.
      for (;;) {
        if (frames_.empty()) {
          if (next_ != count_) throw Decline{};  // trailing characters
          const Cell root = root_;
          root_ = Cell{};
          return TreeAccess::adopt(root);
        }
        const Frame f = frames_.back();
        const char separator = text_[token()];
        ++next_;
        if (separator == ',') {
          if (f.object) key();
          break;
        }
        if (separator != (f.object ? '}' : ']')) throw Decline{};
        frames_.pop_back();
        put(f.object ? close_object(f.base) : close_array(f.base));
      }
    }
  }

 private:
  struct Frame {
    bool object;
    std::size_t base;  // where the container's children start on their stack
  };

  // Where the token `ahead` places after the current one starts; running out of tokens is a text that
  // ends too early.
  std::size_t token(std::size_t ahead = 0) const {
    if (next_ + ahead >= count_) throw Decline{};
    return starts_[next_ + ahead];
  }

  // Where the bytes of the current token can reach: the start of the next token, or the end.
  std::size_t token_limit() const { return next_ + 1 < count_ ? starts_[next_ + 1] : size_; }

  // A finished value, into the container open (or as the root).
  void put(const Cell& c) {
    if (frames_.empty()) root_ = c;
    else if (frames_.back().object) members_.back() = c;
    else items_.push_back(c);
  }

  // The scalar whose token starts at `at` with byte `c`.
  Cell scalar(std::size_t at, char c) {
    switch (c) {
      case '"': return string_token(at);
      case 't': return literal(at, "true", Value(true));
      case 'f': return literal(at, "false", Value(false));
      case 'n': return literal(at, "null", Value());
      default: return number(scalar_token(at));
    }
  }

  // A token other than a string: every byte up to the next token but the white space before it.
  std::string_view scalar_token(std::size_t at) const {
    std::size_t end = token_limit();
    while (end > at && is_white(text_[end - 1])) --end;
    return {text_ + at, end - at};
  }

  Cell literal(std::size_t at, std::string_view word, Value v) const {
    if (scalar_token(at) != word) throw Decline{};
    return TreeAccess::take(v);
  }

  // The string whose opening quote is at `at`. Only white space can stand between a closing quote and
  // the next token (any other byte there starts a token of its own), so the closing quote is the last
  // byte before the next token that is not white space.
  Cell string_token(std::size_t at) {
    std::size_t end = token_limit();
    while (end > at + 1 && is_white(text_[end - 1])) --end;
    if (end <= at + 1 || text_[end - 1] != '"') throw Decline{};
    const char* const s = text_ + at + 1;
    const std::size_t n = end - 1 - (at + 1);
    Cell c;
    if (n <= kInlineString && static_cast<std::size_t>(text_ + size_ - s) >= 16) {
      // Sixteen bytes at once, those past the string cleared: the text goes on for at least as many.
      using namespace qv::detail::byte_lanes;
      std::uint64_t lo, hi;
      std::memcpy(&lo, s, 8);
      std::memcpy(&hi, s + 8, 8);
      const auto keep = [](std::size_t bytes) { return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1; };
      lo &= keep(n);
      hi &= n > 8 ? keep(n - 8) : 0;
      if ((equal_to(lo, '\\') | equal_to(hi, '\\')) == 0) {
        hi |= std::uint64_t{static_cast<unsigned char>(tag_of(Kind::string) | (n << kLengthShift))} << 56;
        std::memcpy(c.bytes, &lo, 8);
        std::memcpy(c.bytes + 8, &hi, 8);
        return c;
      }
    }
    std::string_view content(s, n);
    if (std::memchr(s, '\\', n)) {
      if (!unescape(content, unescaped_)) throw Decline{};
      content = unescaped_;
    }
    return string_cell(content);
  }

  Cell string_cell(std::string_view s) {
    Cell c;
    if (s.size() <= kInlineString) {
      set_inline_string(c, s.data(), s.size());
    } else {
      Source source;
      void* block = leaves_.allocate(s.size(), source);
      std::memcpy(block, s.data(), s.size());
      set_boxed(c, Kind::string, block, s.size(), source);
    }
    return c;
  }

  // A member's key and its colon; the member waits on the stack for its value.
  void key() {
    const std::size_t at = token();
    if (text_[at] != '"') throw Decline{};
    members_.push_back(string_token(at));
    members_.push_back(Cell{});
    ++next_;
    if (text_[token()] != ':') throw Decline{};
    ++next_;
  }

  // A float and its text (`d` finite).
  Cell float_text(double d, std::string_view text) {
    Cell c{};
    std::memcpy(c.bytes, &d, sizeof d);
    if (text.size() <= kInlineFloatText) {
      std::memcpy(c.bytes + 8, text.data(), text.size());
      c.bytes[15] = static_cast<unsigned char>(tag_of(Kind::floating) | (text.size() << kLengthShift));
    } else {
      Source source;
      auto* block = static_cast<char*>(leaves_.allocate(sizeof d + text.size(), source));
      std::memcpy(block, &d, sizeof d);
      std::memcpy(block + sizeof d, text.data(), text.size());
      set_boxed(c, Kind::floating, block, text.size(), source);
    }
    return c;
  }

  // A number as the reference reader keeps it: integers without fraction or exponent as unsigned or
  // negative (so "-0" is the integer 0), everything else as a double with its text. The token is
  // checked against JSON's grammar here: the first stage only marks where it starts.
  Cell number(std::string_view token) {
    const char* p = token.data();
    const char* const end = p + token.size();
    const auto digit = [&] { return p < end && static_cast<unsigned char>(*p - '0') < 10; };
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // The significant digits as read, while there are at most 19 of them (leading zeros do not count),
    // and the power of ten they are scaled by.
    std::uint64_t significand = 0;
    int digits = 0;
    int scale = 0;
    const auto take = [&](bool fraction) {
      const auto d = static_cast<std::uint64_t>(*p - '0');
      if (digits < 19) {
        significand = significand * 10 + d;
        if (significand != 0) ++digits;
        if (fraction) --scale;
      } else {
        digits = 20;  // too many to hold: the general conversion decides
      }
      ++p;
    };
    const char* const int_begin = p;
    if (p < end && *p == '0') ++p;
    else if (digit()) while (digit()) take(false);
    else throw Decline{};
    const char* const int_end = p;
    bool integer = true;
    if (p < end && *p == '.') {
      ++p;
      if (!digit()) throw Decline{};
      while (digit()) take(true);
      integer = false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      bool negative_exponent = false;
      if (p < end && (*p == '+' || *p == '-')) negative_exponent = *p++ == '-';
      if (!digit()) throw Decline{};
      int e = 0;
      while (digit()) {
        if (e < 100000) e = e * 10 + (*p - '0');
        ++p;
      }
      scale += negative_exponent ? -e : e;
      integer = false;
    }
    if (p != end) throw Decline{};
    if (integer) {
      // Past 64 bits the reference decides.
      std::uint64_t u = 0;
      for (const char* d = int_begin; d < int_end; ++d) {
        const auto v = static_cast<std::uint64_t>(*d - '0');
        if (u > (UINT64_MAX - v) / 10) throw Decline{};
        u = u * 10 + v;
      }
      if (!negative || u == 0) return TreeAccess::take(Value(u));
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (u > kMinMagnitude) throw Decline{};
      return TreeAccess::take(Value(u == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(u)));
    }
    // A significand below 2^53 and a power of ten up to 10^22 are both exact doubles, so one
    // multiplication or division rounds once, correctly (Clinger's fast path): most numbers written
    // at 32 bits and short ones typed by hand. Everything else is rounded like the reference's strtod;
    // overflow and underflow go to the reference.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 19 && significand <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      double d = static_cast<double>(significand);
      d = scale < 0 ? d / kPowers[-scale] : d * kPowers[scale];
      return float_text(negative ? -d : d, token);
    }
    double d = 0.0;
    const auto [stop, ec] = std::from_chars(token.data(), end, d);
    if (ec != std::errc() || stop != end || !std::isfinite(d)) throw Decline{};
    return float_text(d, token);
  }

  // The elements from `base` on, moved into an array.
  Cell close_array(std::size_t base) {
    const std::size_t n = items_.size() - base;
    if (n > kMaxCount) throw Decline{};
    Cell c = empty_cell(Kind::array);
    if (n > 0) {
      Source source;
      void* block = arena_.allocate(n * sizeof(Cell), source);
      std::memcpy(block, items_.data() + base, n * sizeof(Cell));
      set_container(c, Kind::array, block, static_cast<std::uint32_t>(n), 0, source);
    }
    items_.resize(base);
    return c;
  }

  // The members from `base` on, sorted by key (written order kept among equal keys, the last one
  // kept, as Object::from_members does), moved into an object; a repeated key declines when refused.
  Cell close_object(std::size_t base) {
    const std::size_t n = (members_.size() - base) / 2;
    if (n > kMaxCount) throw Decline{};
    const Cell* const first = members_.data() + base;
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) order_[i] = std::uint32_t(i);
    // Keys in byte order; most keys of an object differ in their first byte, which decides without a
    // call to compare the rest.
    const auto by_key = [first](std::uint32_t a, std::uint32_t b) {
      const std::string_view x = string_of(first[2 * a]);
      const std::string_view y = string_of(first[2 * b]);
      if (!x.empty() && !y.empty() && x[0] != y[0]) return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
      return x < y;
    };
    if (n <= 32) {
      // Objects are short and often written in key order: a stable insertion sort.
      for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t cur = order_[i];
        std::size_t j = i;
        for (; j > 0 && by_key(cur, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = cur;
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), by_key);
    }
    const auto same_key = [&](std::size_t i) { return string_of(first[2 * order_[i]]) == string_of(first[2 * order_[i + 1]]); };
    std::size_t kept = n;
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (same_key(i)) {
        if (options_.duplicate_keys == DuplicateKeys::refuse) throw Decline{};
        --kept;
      }
    Cell c = empty_cell(Kind::object);
    if (kept > 0) {
      Source source;
      auto* block = static_cast<Cell*>(arena_.allocate(kept * 2 * sizeof(Cell), source));
      std::size_t at = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Cell* m = first + 2 * order_[i];
        if (i + 1 < n && same_key(i)) {
          TreeAccess::adopt(m[0]);  // an earlier value of a repeated key: freed here
          TreeAccess::adopt(m[1]);
          continue;
        }
        std::memcpy(static_cast<void*>(block + 2 * at), m, 2 * sizeof(Cell));
        ++at;
      }
      set_container(c, Kind::object, block, static_cast<std::uint32_t>(kept), 0, source);
    }
    members_.resize(base);
    return c;
  }


  const ParseOptions& options_;
  const char* const text_;
  const std::size_t size_;
  const std::uint32_t* const starts_;  // where each token starts, in text order
  const std::size_t count_;
  std::size_t next_ = 0;               // the token being read
  std::size_t values_ = 0;             // values begun, against the budget
  // Containers' blocks and the bytes of long strings and float texts apart: the walks over a tree
  // (freeing, writing) read every container's block but no leaf's, and find them closer together.
  Arena arena_;
  Arena leaves_;
  std::vector<Frame> frames_;          // the containers open, innermost last
  std::vector<Cell> items_;            // elements of the arrays open, innermost last
  std::vector<Cell> members_;          // members of the objects open, innermost last
  std::vector<std::uint32_t> order_;   // the sort order of the object being closed
  std::string unescaped_;              // the last string with escapes, decoded
  Cell root_{};                        // the value of the text, once read
};

using Stage1 = simdjson::internal::dom_parser_implementation;

// A first stage sized for `size` bytes, for the processor the program runs on; none when simdjson
// has no memory for it.
bool fit(std::unique_ptr<Stage1>& stage, std::size_t size) {
  constexpr std::size_t kDepth = 1;  // stage 2's bookkeeping, which is not used
  const std::size_t capacity = std::max<std::size_t>(size, 64);
  if (!stage) {
    return simdjson::get_active_implementation()->create_dom_parser_implementation(capacity, kDepth, stage) ==
           simdjson::SUCCESS;
  }
  if (stage->capacity() >= capacity) return true;
  return stage->allocate(capacity, kDepth) == simdjson::SUCCESS;
}

}  // namespace

// The reference reader refuses what this declines as it reads, stopping where the limit is passed and
// indexing nothing. Brackets and commas are counted outside
// strings: a valid text holds at least one value more than its commas. Sixteen bytes at a time where
// no backslash is among them (the quotes' running parity marks the bytes inside strings), one at a
// time otherwise; at most one pass over the text, a fraction of the first stage's time.
bool worth_indexing(std::string_view text, const ParseOptions& options) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t depth = 0;
  std::uint64_t commas = 0;
  bool in_string = false, escaped = false;
  const std::uint64_t most_commas = options.max_values == SIZE_MAX ? UINT64_MAX : options.max_values - 1;
  // One byte, as the reference reads it; false once a limit is passed.
  const auto byte = [&](unsigned char c) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      return true;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > options.max_depth) return false;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == ',') {
      if (++commas > most_commas) return false;
    }
    return true;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Per sixteen bytes: the quotes' running parity, byte by byte (a prefix XOR over the lanes), marks
  // those inside strings; commas outside them are summed in the lanes and added up every 255 steps;
  // brackets are counted only where there are any (no POPCNT in the plain x86-64 set: a table).
  static constexpr auto kBits = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(std::popcount(b));
    return t;
  }();
  const auto bits16 = [](unsigned m) { return static_cast<std::size_t>(kBits[m & 0xff] + kBits[m >> 8]); };
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), comma = _mm_set1_epi8(',');
  // '[' and '{', ']' and '}' differ only in bit 5: one comparison each with that bit set.
  static_assert(('[' | 0x20) == '{' && (']' | 0x20) == '}');
  const __m128i bit5 = _mm_set1_epi8(0x20), opening = _mm_set1_epi8('{'), closing = _mm_set1_epi8('}');
  __m128i comma_lanes = _mm_setzero_si128();
  int steps = 0;
  const auto add_commas = [&] {
    const __m128i sums = _mm_sad_epu8(comma_lanes, _mm_setzero_si128());
    commas += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    comma_lanes = _mm_setzero_si128();
    steps = 0;
    return commas <= most_commas;
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (escaped || _mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)) != 0) {
      if (!add_commas()) return false;
      for (std::size_t k = 0; k < 16; ++k) {
        if (!byte(p[i + k])) return false;
      }
      continue;
    }
    // Lane k: 0xff where byte k lies inside a string (an opening quote counts as inside, a closing
    // one as out).
    __m128i inside = _mm_cmpeq_epi8(v, quote);
    inside = _mm_xor_si128(inside, _mm_slli_si128(inside, 1));
    inside = _mm_xor_si128(inside, _mm_slli_si128(inside, 2));
    inside = _mm_xor_si128(inside, _mm_slli_si128(inside, 4));
    inside = _mm_xor_si128(inside, _mm_slli_si128(inside, 8));
    if (in_string) inside = _mm_xor_si128(inside, _mm_set1_epi8(-1));
    in_string = (_mm_movemask_epi8(inside) & 0x8000) != 0;
    comma_lanes = _mm_sub_epi8(comma_lanes, _mm_andnot_si128(inside, _mm_cmpeq_epi8(v, comma)));
    if (++steps == 255 && !add_commas()) return false;
    const __m128i folded = _mm_or_si128(v, bit5);
    const auto opens =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(inside, _mm_cmpeq_epi8(folded, opening))));
    const auto closes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(inside, _mm_cmpeq_epi8(folded, closing))));
    if ((opens | closes) == 0) continue;
    const std::size_t up = bits16(opens);
    if (depth + up <= options.max_depth) {
      depth += up;
      depth -= std::min(depth, bits16(closes));
      continue;
    }
    // Near the limit the order within the sixteen bytes decides.
    for (unsigned both = opens | closes; both != 0; both &= both - 1) {
      if ((opens >> std::countr_zero(both)) & 1) {
        if (++depth > options.max_depth) return false;
      } else if (depth > 0) {
        --depth;
      }
    }
  }
  if (!add_commas()) return false;
#endif
  for (; i < n; ++i) {
    if (!byte(p[i])) return false;
  }
  return true;
}

std::optional<Value> parse_fast(std::string_view text, const ParseOptions& options) {
  // An optional byte order mark, as the reference reader allows.
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
  if (text.empty() || text.size() >= simdjson::SIMDJSON_MAXSIZE_BYTES) return std::nullopt;
  constexpr std::size_t kLookOverFrom = std::size_t{16} << 20;
  if (text.size() > kLookOverFrom && !worth_indexing(text, options)) return std::nullopt;
  // One first stage per thread, kept between texts with its buffers, unless the caller reads the text
  // once (options.keep_index) or it is so large that keeping them for the thread's lifetime would
  // cost more than making them anew. The text is read
  // where it stands: the first stage reads none of the SIMDJSON_PADDING bytes past the end its
  // documentation asks for a full parse (it copies the last partial block of 64 bytes into a buffer
  // of its own; a test parses texts that end where readable memory does), and nothing here reads past
  // the text. A padded copy cost a millisecond per 10 MB and as much memory again as the text.
  // The thread's stage is kept where the leak check always finds it (see thread_kept.hpp); a parse
  // after the thread's destructors have let it go takes a stage of its own.
  constexpr std::size_t kKeepAtMost = std::size_t(64) << 20;
  std::unique_ptr<Stage1> one_off_stage;
  using KeptStage = base::detail::ThreadKept<std::unique_ptr<Stage1>>;
  const bool keep = options.keep_index && text.size() <= kKeepAtMost;
  std::unique_ptr<Stage1>* kept = keep ? KeptStage::get() : nullptr;
  std::unique_ptr<Stage1>& stage = kept ? *kept : one_off_stage;
  if (!fit(stage, text.size())) return std::nullopt;
  if (stage->stage1(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                    simdjson::stage1_mode::regular) != simdjson::SUCCESS)
    return std::nullopt;
  if (stage->n_structural_indexes == 0) return std::nullopt;
  try {
    Builder builder(options, text.data(), text.size(), stage->structural_indexes.get(),
                    stage->n_structural_indexes);
    return builder.run();
  } catch (const Decline&) {
    return std::nullopt;
  }
}

}  // namespace qv::json::detail
