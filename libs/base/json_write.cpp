#include "base/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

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

void append_digits(std::string& out, const Digits& d, int lowest_positional, int highest_positional) {
  if (d.negative) out.push_back('-');
  const int n = d.count;
  const int e = d.exponent;
  if (e >= lowest_positional && e <= highest_positional) {
    if (e >= 0) {
      if (n <= e + 1) {
        out.append(d.digits, static_cast<std::size_t>(n));
        out.append(static_cast<std::size_t>(e + 1 - n), '0');
        out.append(".0");
      } else {
        out.append(d.digits, static_cast<std::size_t>(e + 1));
        out.push_back('.');
        out.append(d.digits + e + 1, static_cast<std::size_t>(n - e - 1));
      }
    } else {
      out.append("0.");
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(d.digits, static_cast<std::size_t>(n));
    }
    return;
  }
  out.push_back(d.digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
  }
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  out.append(std::to_string(e < 0 ? -e : e));
}

std::string non_finite_name(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-inf" : "inf";
}

}  // namespace

bool append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  append_digits(out, shortest_digits(value), -5, 15);
  return true;
}

bool append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) return false;
  append_digits(out, shortest_digits(value), -6, 12);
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
  static constexpr char hex[] = "0123456789abcdef";
  const std::size_t start_size = out.size();
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t n = utf8::decode(text, i).len;
      if (n == 0) {
        out.resize(start_size);
        return false;
      }
      i += n;
      continue;
    }
    out.append(text.data() + run, i - run);
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\t': out.push_back('t'); break;
      case '\n': out.push_back('n'); break;
      case '\f': out.push_back('f'); break;
      case '\r': out.push_back('r'); break;
      default:
        out.append("u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
  return true;
}

// ---- Writer ---------------------------------------------------------------------------------------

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
  if (!key_.empty()) message += " (key `" + key_ + "`)";
  error_ = Error{std::move(message)};
}

void Writer::newline_indent(std::size_t depth) {
  if (layout_ != Layout::pretty || tree_) return;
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
  if (top.count++ > 0) out_.push_back(',');
  newline_indent(levels_.size());
  return true;
}

void Writer::after_value() {
  if (levels_.empty()) {
    done_ = true;
    return;
  }
  Level& top = levels_.back();
  if (top.object && order_ == KeyOrder::sorted && !top.entries.empty()) top.entries.back().end = out_.size();
}

void Writer::put(Value v) {
  if (levels_.empty()) {
    root_ = std::move(v);
    done_ = true;
    return;
  }
  Level& top = levels_.back();
  if (top.object) {
    top.members.push_back(Member{std::move(key_), std::move(v)});  // the key is spent
  } else {
    top.elements.push_back(std::move(v));
  }
}

void Writer::key(std::string_view k) {
  if (error_) return;
  if (levels_.empty() || !levels_.back().object || after_key_) {
    fail("a key is written only inside an object, before its value");
    return;
  }
  key_.assign(k);
  after_key_ = true;
  if (tree_) return;
  Level& top = levels_.back();
  if (top.count++ > 0) out_.push_back(',');
  const std::size_t begin = out_.size();
  newline_indent(levels_.size());
  if (!append_string(out_, k)) {
    fail("a key that is not valid UTF-8 has no JSON form");
    return;
  }
  out_.append(layout_ == Layout::pretty ? ": " : ":");
  if (order_ == KeyOrder::sorted) top.entries.push_back({std::string(k), begin, out_.size()});
}

void Writer::begin_level(bool object) {
  if (!before_value()) return;
  // A text nested deeper than the parser takes could be written but never opened again.
  if (!tree_ && levels_.size() >= max_depth_) {
    fail("nesting deeper than " + std::to_string(max_depth_) +
         " levels of arrays and objects, which no reader of this program takes");
    return;
  }
  Level level;
  level.object = object;
  if (tree_) {
    level.key = key_;  // the key this container goes under, if its parent is an object
  } else {
    out_.push_back(object ? '{' : '[');
  }
  levels_.push_back(std::move(level));
}

void Writer::begin_object() { begin_level(true); }

void Writer::begin_array() { begin_level(false); }

// Puts the members of a finished object in key order, keeping the last of repeated keys. Each member's
// text was written with the same indentation wherever it stands, so only the order changes.
void Writer::sort_members(Level& level) {
  auto& entries = level.entries;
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
  if (levels_.empty() || !levels_.back().object || after_key_) {
    fail("end of an object that is not open or lacks a value");
    return;
  }
  Level& top = levels_.back();
  if (tree_) {
    Value done(Object::from_members(std::move(top.members)));
    key_ = std::move(top.key);
    levels_.pop_back();
    put(std::move(done));
    return;
  }
  if (order_ == KeyOrder::sorted) sort_members(top);
  const bool any = top.count > 0;
  levels_.pop_back();
  if (any) newline_indent(levels_.size());
  out_.push_back('}');
  after_value();
}

void Writer::end_array() {
  if (error_) return;
  if (levels_.empty() || levels_.back().object) {
    fail("end of an array that is not open");
    return;
  }
  if (tree_) {
    Value done(std::move(levels_.back().elements));
    key_ = std::move(levels_.back().key);
    levels_.pop_back();
    put(std::move(done));
    return;
  }
  const bool any = levels_.back().count > 0;
  levels_.pop_back();
  if (any) newline_indent(levels_.size());
  out_.push_back(']');
  after_value();
}

void Writer::null() {
  if (!before_value()) return;
  if (tree_) return put(Value());
  out_.append("null");
  after_value();
}

void Writer::boolean(bool b) {
  if (!before_value()) return;
  if (tree_) return put(Value(b));
  out_.append(b ? "true" : "false");
  after_value();
}

void Writer::string(std::string_view s) {
  if (!before_value()) return;
  if (tree_) return put(Value(s));
  if (!append_string(out_, s)) {
    fail("a string that is not valid UTF-8 has no JSON form");
    return;
  }
  after_value();
}

void Writer::signed_integer(std::int64_t i) {
  if (!before_value()) return;
  if (tree_) return put(Value(i));
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
  after_value();
}

void Writer::unsigned_integer(std::uint64_t u) {
  if (!before_value()) return;
  if (tree_) return put(Value(u));
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
  after_value();
}

void Writer::f64(double d) {
  if (!before_value()) return;
  if (tree_) return put(Value(d));  // null when not finite
  if (!append_f64(out_, d)) {
    fail("the number " + non_finite_name(d) + " has no JSON form");
    return;
  }
  after_value();
}

void Writer::f32(float f) {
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
  return std::move(out_);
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
  std::vector<Open> pending{{&root, 0}};
  std::size_t total = 0;
  while (!pending.empty()) {
    const Open o = pending.back();
    pending.pop_back();
    const std::size_t line = layout == Layout::pretty ? 2 * o.depth + 2 : 1;  // break, indent, comma
    switch (o.v->kind()) {
      case Kind::string: total += line + o.v->if_string()->size() + 2; break;
      case Kind::floating: total += line + 24; break;
      case Kind::array:
        total += line + 2;
        for (const Value& e : *o.v->if_array()) pending.push_back({&e, o.depth + 1});
        break;
      case Kind::object:
        total += line + 2;
        for (const Member& m : *o.v->if_object()) {
          total += m.key.size() + 4;
          pending.push_back({&m.value, o.depth + 1});
        }
        break;
      default: total += line + 20; break;
    }
  }
  return total;
}

// The text of a whole tree, laid out byte for byte as Writer::value lays it out, without the
// writer's checks and bookkeeping per value: a tree is one value by construction and its objects hold
// their keys in order already. False, with `out` unfinished, at a string or key that is not UTF-8.
bool append_tree(std::string& out, const Value& root, Layout layout) {
  const bool pretty = layout == Layout::pretty;
  struct Open {
    const Value* v;
    std::size_t next;
  };
  std::vector<Open> open;
  const auto indent = [&](std::size_t depth) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(depth * 2, ' ');
  };
  const auto start = [&](const Value& v) {
    char buf[24];
    switch (v.kind()) {
      case Kind::null: out.append("null"); break;
      case Kind::boolean: out.append(*v.as_bool() ? "true" : "false"); break;
      case Kind::unsigned_integer: out.append(buf, std::to_chars(buf, buf + sizeof buf, *v.as_u64()).ptr); break;
      case Kind::signed_integer: out.append(buf, std::to_chars(buf, buf + sizeof buf, *v.as_i64()).ptr); break;
      case Kind::floating: append_f64(out, v.if_float()->value); break;  // finite, as every Float is
      case Kind::string: return append_string(out, *v.if_string());
      case Kind::array:
        out.push_back('[');
        open.push_back({&v, 0});
        break;
      case Kind::object:
        out.push_back('{');
        open.push_back({&v, 0});
        break;
    }
    return true;
  };
  if (!start(root)) return false;
  while (!open.empty()) {
    const std::size_t depth = open.size();
    Open& top = open.back();
    const Value* next = nullptr;
    if (const Array* a = top.v->if_array()) {
      if (top.next < a->size()) {
        if (top.next > 0) out.push_back(',');
        next = &(*a)[top.next++];
        indent(depth);
      } else {
        const bool any = !a->empty();
        open.pop_back();
        if (any) indent(depth - 1);
        out.push_back(']');
        continue;
      }
    } else {
      const auto members = top.v->if_object()->members();
      if (top.next < members.size()) {
        if (top.next > 0) out.push_back(',');
        const Member& m = members[top.next++];
        indent(depth);
        if (!append_string(out, m.key)) return false;
        out.append(pretty ? ": " : ":");
        next = &m.value;
      } else {
        const bool any = !members.empty();
        open.pop_back();
        if (any) indent(depth - 1);
        out.push_back('}');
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
