// The one file that sees simdjson. It declines (gives nothing) whenever it is not certain to give
// exactly the tree the reference reader gives; json::parse then asks the reference reader, so every
// message, line and column stays that reader's.
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/detail/json_arena.hpp"
#include "base/detail/json_parse.hpp"
#include "base/detail/json_tree.hpp"

namespace qv::json::detail {
namespace {

namespace od = simdjson::ondemand;

// Thrown inside the builder only, caught below: a declined text unwinds the partial tree at once.
struct Decline {};

std::string_view string_of(const Cell& c) {
  if (is_boxed(c)) return {static_cast<const char*>(cell_block(c)), boxed_length(c)};
  return {reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(cell_tag(c) >> kLengthShift)};
}

// The tree being built: every block from the parse's arena. Children collect on one stack shared by
// every level (members as a key cell and a value cell) and move into a block of exactly their number
// when their container closes: one block per container, none for growing it, each child's 16 bytes
// copied once. Whatever is still on the stacks when the parse is declined is freed with the sink.
class TreeSink {
 public:
  TreeSink(std::size_t text_size, const ParseOptions& options) : options_(options), arena_(text_size) {}
  TreeSink(const TreeSink&) = delete;
  TreeSink& operator=(const TreeSink&) = delete;
  ~TreeSink() {
    for (const Cell& c : items_) TreeAccess::adopt(c);
    for (const Cell& c : members_) TreeAccess::adopt(c);
  }

  Value string(std::string_view s) {
    Cell c;
    if (s.size() <= kInlineString) {
      set_inline_string(c, s.data(), s.size());
    } else {
      Source source;
      void* block = arena_.allocate(s.size(), source);
      std::memcpy(block, s.data(), s.size());
      set_boxed(c, Kind::string, block, s.size(), source);
    }
    return TreeAccess::adopt(c);
  }

  // A float and its text (`d` finite).
  Value float_text(double d, std::string_view text) {
    Cell c{};
    std::memcpy(c.bytes, &d, sizeof d);
    if (text.size() <= kInlineFloatText) {
      std::memcpy(c.bytes + 8, text.data(), text.size());
      c.bytes[15] = static_cast<unsigned char>(tag_of(Kind::floating) | (text.size() << kLengthShift));
    } else {
      Source source;
      auto* block = static_cast<char*>(arena_.allocate(sizeof d + text.size(), source));
      std::memcpy(block, &d, sizeof d);
      std::memcpy(block + sizeof d, text.data(), text.size());
      set_boxed(c, Kind::floating, block, text.size(), source);
    }
    return TreeAccess::adopt(c);
  }

  std::size_t items() const { return items_.size(); }
  std::size_t members() const { return members_.size(); }
  void push_item(Value v) { items_.push_back(TreeAccess::take(v)); }
  // A member's key; the member waits on the stack for its value.
  void push_key(std::string_view key) {
    members_.push_back(TreeAccess::take(string(key)));
    members_.push_back(Cell{});
  }
  // The value of the member whose key came last.
  void set_value(Value v) { members_.back() = TreeAccess::take(v); }

  // The elements from `base` on, moved into an array.
  Value close_array(std::size_t base) {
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
    return TreeAccess::adopt(c);
  }

  // The members from `base` on, sorted by key (written order kept among equal keys, the last one
  // kept, as Object::from_members does), moved into an object; a repeated key declines when refused.
  Value close_object(std::size_t base) {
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
    return TreeAccess::adopt(c);
  }

 private:
  const ParseOptions& options_;
  Arena arena_;
  std::vector<Cell> items_;           // elements of the arrays open, innermost last
  std::vector<Cell> members_;         // members of the objects open, innermost last
  std::vector<std::uint32_t> order_;  // the sort order of the object being closed
};

class Builder {
 public:
  Builder(TreeSink& tree, const ParseOptions& options) : tree_(tree), options_(options) {}

  Value object(od::object o, std::size_t depth) {
    if (depth > options_.max_depth) throw Decline{};
    const std::size_t base = tree_.members();
    for (auto field : o) {
      od::field f;
      if (std::move(field).get(f)) throw Decline{};
      std::string_view key;
      if (f.unescaped_key().get(key)) throw Decline{};
      // The key is taken first: reading the value moves the document past it.
      tree_.push_key(key);
      tree_.set_value(value(f.value(), depth));
    }
    return tree_.close_object(base);
  }

  Value array(od::array a, std::size_t depth) {
    if (depth > options_.max_depth) throw Decline{};
    const std::size_t base = tree_.items();
    for (auto element : a) {
      od::value v;
      if (std::move(element).get(v)) throw Decline{};
      tree_.push_item(value(v, depth));
    }
    return tree_.close_array(base);
  }

  // A number as the reference reader keeps it: integers without fraction or exponent as unsigned or
  // negative (so "-0" is the integer 0), everything else as a double with its text. The token is
  // checked against JSON's grammar and converted here, once: simdjson's own conversion was thrown
  // away for every fraction, and 3.0's loses long mantissas (it read -0.46744073709551677580800 as 0).
  Value number(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
      token.remove_suffix(1);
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
      if (!negative || u == 0) return Value(u);
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (u > kMinMagnitude) throw Decline{};
      return Value(u == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(u));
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
      return tree_.float_text(negative ? -d : d, token);
    }
    double d = 0.0;
    const auto [stop, ec] = std::from_chars(token.data(), end, d);
    if (ec != std::errc() || stop != end || !std::isfinite(d)) throw Decline{};
    return tree_.float_text(d, token);
  }

  Value value(od::value v, std::size_t depth) {
    od::json_type type;
    if (v.type().get(type)) throw Decline{};
    switch (type) {
      case od::json_type::object: {
        od::object o;
        if (v.get_object().get(o)) throw Decline{};
        return object(o, depth + 1);
      }
      case od::json_type::array: {
        od::array a;
        if (v.get_array().get(a)) throw Decline{};
        return array(a, depth + 1);
      }
      case od::json_type::number: return number(v.raw_json_token());
      case od::json_type::string: {
        std::string_view s;
        if (v.get_string().get(s)) throw Decline{};
        return tree_.string(s);
      }
      case od::json_type::boolean: {
        bool b;
        if (v.get_bool().get(b)) throw Decline{};
        return Value(b);
      }
      case od::json_type::null: {
        bool is_null = false;
        if (v.is_null().get(is_null) || !is_null) throw Decline{};
        return Value();
      }
    }
    throw Decline{};
  }

 private:
  TreeSink& tree_;
  const ParseOptions& options_;
};

}  // namespace

std::optional<Value> parse_fast(std::string_view text, const ParseOptions& options) {
  // An optional byte order mark, as the reference reader allows.
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
  // One parser per thread: it keeps its buffers between texts; so does the padded copy of the text
  // simdjson reads (it reads up to SIMDJSON_PADDING bytes past the end), unless the text is so large
  // that keeping a copy of it for the thread's lifetime would cost more than copying it anew.
  thread_local od::parser parser;
  thread_local std::string kept;
  constexpr std::size_t kKeepAtMost = std::size_t(64) << 20;
  std::string one_off;
  std::string& padded = text.size() <= kKeepAtMost ? kept : one_off;
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded.assign(text);
  // No pass of our own looks for control bytes: outside strings simdjson takes them for no token of
  // JSON, and inside them its first stage refuses them (UNESCAPED_CHARS), the four white-space bytes
  // included.
  od::document doc;
  if (parser.iterate(padded.data(), padded.size(), padded.capacity()).get(doc)) return std::nullopt;
  try {
    TreeSink tree(text.size(), options);
    Builder builder(tree, options);
    od::json_type type;
    if (doc.type().get(type)) return std::nullopt;
    Value root;
    switch (type) {
      case od::json_type::object: {
        od::object o;
        if (doc.get_object().get(o)) return std::nullopt;
        root = builder.object(o, 1);
        break;
      }
      case od::json_type::array: {
        od::array a;
        if (doc.get_array().get(a)) return std::nullopt;
        root = builder.array(a, 1);
        break;
      }
      case od::json_type::number: {
        // A number alone: nothing but white space may follow it, and its token reaches the end.
        std::string_view token;
        if (doc.raw_json_token().get(token)) return std::nullopt;
        if (token.data() + token.size() != padded.data() + padded.size()) return std::nullopt;
        return builder.number(token);
      }
      case od::json_type::string: {
        std::string_view s;
        if (doc.get_string().get(s)) return std::nullopt;
        root = tree.string(s);
        break;
      }
      case od::json_type::boolean: {
        bool b;
        if (doc.get_bool().get(b)) return std::nullopt;
        root = Value(b);
        break;
      }
      case od::json_type::null: {
        bool is_null = false;
        if (doc.is_null().get(is_null) || !is_null) return std::nullopt;
        break;
      }
    }
    // Anything but white space after the value is the reference reader's "trailing characters".
    const char* next = nullptr;
    if (doc.current_location().get(next) != simdjson::OUT_OF_BOUNDS) return std::nullopt;
    return root;
  } catch (const Decline&) {
    return std::nullopt;
  }
}

}  // namespace qv::json::detail
