#include "base/json.hpp"

#include "base/detail/json_parse.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

namespace qv::json {

std::string Error::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---- Object ---------------------------------------------------------------------------------------

namespace {

bool key_less(const Member& m, std::string_view key) { return std::string_view(m.key) < key; }

}  // namespace

Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

Object Object::from_members(std::vector<Member> members) {
  Object o;
  const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
  if (std::is_sorted(members.begin(), members.end(), by_key) &&
      std::adjacent_find(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return a.key == b.key;
      }) == members.end()) {
    o.members_.assign(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
    return o;
  }
  // Sorted through an index, so members are only ever move-constructed into their place (moving a
  // Value by assignment costs a swap). The sort is stable, so repeated keys stay in their written
  // order: keep the last of each run.
  std::vector<std::uint32_t> order(members.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return members[a].key < members[b].key; });
  o.members_.reserve(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && members[order[i + 1]].key == members[order[i]].key) continue;
    o.members_.push_back(std::move(members[order[i]]));
  }
  return o;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return nullptr;
  return &it->value;
}

Value* Object::find(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return nullptr;
  return &it->value;
}

Value& Object::insert_or_assign(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return it->value;
  }
  it = members_.insert(it, Member{std::move(key), std::move(value)});
  return it->value;
}

bool Object::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return false;
  Value dropped = std::move(it->value);  // destroyed here, iteratively, not inside the erase
  members_.erase(it);
  return true;
}

std::optional<Value> Object::take(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return std::nullopt;
  Value v = std::move(it->value);
  members_.erase(it);
  return v;
}

bool Object::operator==(const Object& other) const {
  if (members_.size() != other.members_.size()) return false;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].key != other.members_[i].key || !(members_[i].value == other.members_[i].value)) return false;
  }
  return true;
}

// ---- Value ----------------------------------------------------------------------------------------

void Value::set_negative(std::int64_t i) noexcept { data_.emplace<3>(i); }
void Value::set_unsigned(std::uint64_t u) noexcept { data_.emplace<2>(u); }

Value::Value(double d) {
  if (std::isfinite(d)) data_.emplace<4>(Float{d, {}});
}

Value::FloatText::FloatText(std::string_view text) {
  if (text.size() <= kInline) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[kInline] = static_cast<char>(text.size());
    return;
  }
  char* block = static_cast<char*>(detail::tree_allocate(text.size()));
  std::memcpy(block, text.data(), text.size());
  const std::size_t n = text.size();
  std::memcpy(bytes_, &block, sizeof block);
  std::memcpy(bytes_ + sizeof block, &n, sizeof n);
  bytes_[kInline] = static_cast<char>(kOutOfLine);
}

void Value::FloatText::release() noexcept {
  if (out_of_line()) detail::tree_deallocate(const_cast<char*>(data()));
  bytes_[kInline] = 0;
}

Value Value::from_float_text(double value, std::string_view text) {
  Value v;
  if (std::isfinite(value)) v.data_.emplace<4>(Float{value, FloatText(text)});
  return v;
}

namespace {

bool is_nonempty_container(const Value& v) {
  if (auto* a = v.if_array()) return !a->empty();
  if (auto* o = v.if_object()) return !o->empty();
  return false;
}

}  // namespace

// Empties every container below this value, deepest first, so that destroying the value afterwards
// goes one level down only, whatever the tree's depth: a walk with its own stack of (container, next
// child) that looks at each value once and moves nothing.
void Value::release_nested() {
  struct Frame {
    Value* container;
    std::size_t next;
  };
  std::vector<Frame> stack;
  Value* cur = this;
  std::size_t next = 0;
  for (;;) {
    Value* child = nullptr;
    if (Array* a = cur->if_array()) {
      for (; next < a->size() && !child; ++next)
        if (is_nonempty_container((*a)[next])) child = &(*a)[next];
    } else if (Object* o = cur->if_object()) {
      for (; next < o->members_.size() && !child; ++next)
        if (is_nonempty_container(o->members_[next].value)) child = &o->members_[next].value;
    }
    if (child) {
      stack.push_back({cur, next});
      cur = child;
      next = 0;
      continue;
    }
    // Everything below `cur` is a leaf or an emptied container now: clearing it does not recurse.
    if (cur != this) {
      if (Array* a = cur->if_array()) Array().swap(*a);
      else if (Object* o = cur->if_object()) Members().swap(o->members_);
    }
    if (stack.empty()) return;
    cur = stack.back().container;
    next = stack.back().next;
    stack.pop_back();
  }
}

// Empties every container below this value (not this one) by recursion, down to `depth` levels;
// below that the iterative walk takes over, so the stack stays bounded for a tree of any depth. Trees
// as parsed are shallow, and one recursive pass costs less than the iterative walk with its own stack.
void Value::empty_below(int depth) {
  const auto empty_child = [depth](Value& child) {
    if (depth > 0) child.empty_below(depth - 1);
    else child.release_nested();
    // Only leaves and empty containers are left in `child`: clearing it does not recurse.
    if (Array* a = child.if_array()) Array().swap(*a);
    else if (Object* o = child.if_object()) Members().swap(o->members_);
  };
  if (Array* a = if_array()) {
    for (Value& child : *a)
      if (is_nonempty_container(child)) empty_child(child);
  } else if (Object* o = if_object()) {
    for (Member& m : o->members_)
      if (is_nonempty_container(m.value)) empty_child(m.value);
  }
}

Value::~Value() {
  constexpr int kRecursionDepth = 48;
  if (is_nonempty_container(*this)) empty_below(kRecursionDepth);
}

Value::Value(const Value& other) {
  struct Job {
    const Value* from;
    Value* to;
  };
  auto copy_one = [](const Value& from, Value& to, std::vector<Job>& jobs) {
    if (auto* a = from.if_array()) {
      Array copy(a->size());
      to.data_.emplace<6>(std::move(copy));
      Array& dst = *to.if_array();  // not resized again, so element addresses stay valid
      for (std::size_t i = 0; i < a->size(); ++i) jobs.push_back({&(*a)[i], &dst[i]});
    } else if (auto* o = from.if_object()) {
      Members copy(o->members_.size());
      for (std::size_t i = 0; i < copy.size(); ++i) copy[i].key = o->members_[i].key;
      Object obj;
      obj.members_ = std::move(copy);
      to.data_.emplace<7>(std::move(obj));
      auto& dst = to.if_object()->members_;
      for (std::size_t i = 0; i < dst.size(); ++i) jobs.push_back({&o->members_[i].value, &dst[i].value});
    } else {
      to.data_ = from.data_;  // a leaf: copying it does not recurse
    }
  };
  std::vector<Job> jobs;
  copy_one(other, *this, jobs);
  while (!jobs.empty()) {
    Job j = jobs.back();
    jobs.pop_back();
    copy_one(*j.from, *j.to, jobs);
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    data_.swap(copy.data_);
  }
  return *this;
}

// Moving out first and swapping makes `v = std::move(child_of_v)` safe: the old contents are destroyed
// only after the new ones are in place.
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value taken(std::move(other));
    data_.swap(taken.data_);
  }
  return *this;
}

std::optional<bool> Value::as_bool() const {
  if (auto* b = std::get_if<1>(&data_)) return *b;
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (auto* u = std::get_if<2>(&data_)) return *u;
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (auto* u = std::get_if<2>(&data_)) {
    if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
    return std::nullopt;
  }
  if (auto* i = std::get_if<3>(&data_)) return *i;
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  if (auto* u = std::get_if<2>(&data_)) return static_cast<double>(*u);
  if (auto* i = std::get_if<3>(&data_)) return static_cast<double>(*i);
  if (auto* f = std::get_if<4>(&data_)) return f->value;
  return std::nullopt;
}

std::optional<std::string_view> Value::as_string() const {
  if (auto* s = std::get_if<5>(&data_)) return std::string_view(*s);
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  if (auto* o = if_object()) return o->find(key);
  return nullptr;
}

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a->kind() != b->kind()) return false;
    switch (a->kind()) {
      case Kind::null: break;
      case Kind::boolean:
        if (*a->as_bool() != *b->as_bool()) return false;
        break;
      case Kind::unsigned_integer:
        if (*a->as_u64() != *b->as_u64()) return false;
        break;
      case Kind::signed_integer:
        if (*a->as_i64() != *b->as_i64()) return false;
        break;
      case Kind::string:
        if (*a->if_string() != *b->if_string()) return false;
        break;
      case Kind::floating:
        if (a->if_float()->value != b->if_float()->value) return false;
        break;
      case Kind::array: {
        const Array& x = *a->if_array();
        const Array& y = *b->if_array();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
        break;
      }
      case Kind::object: {
        const auto& x = a->if_object()->members_;
        const auto& y = b->if_object()->members_;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
          if (x[i].key != y[i].key) return false;
          pending.emplace_back(&x[i].value, &y[i].value);
        }
        break;
      }
    }
  }
  return true;
}

// ---- Parsing --------------------------------------------------------------------------------------

namespace {

// Walks the text for nlohmann's lexer and records how far it has read, so the events below can say
// where in the text they happen (the lexer only reports places for its own syntax errors).
struct TrackingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char** reached = nullptr;

  reference operator*() const { return *p; }
  TrackingIterator& operator++() {
    ++p;
    *reached = p;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIterator& o) const { return p == o.p; }
};

// Line (from 1) and column (bytes since the line's start, up to and including the byte before
// `offset`) of a place in the text.
Error error_at(std::string message, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{std::move(message), line, offset - line_start};
}

class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(std::string_view text, const ParseOptions& options, const char** reached)
      : text_(text), options_(options), reached_(reached) {}

  bool null() { return add(Value()); }
  bool boolean(bool b) { return add(Value(b)); }
  bool number_unsigned(json::number_unsigned_t u) { return add(Value(u)); }
  bool number_integer(json::number_integer_t i) {
    // The lexer reads every number without a minus sign as unsigned, so a signed zero can only be
    // "-0": an integer, as it has no fraction or exponent, and the integer is 0.
    if (i == 0) return add(Value(std::uint64_t{0}));
    return add(Value(i));
  }
  bool number_float(json::number_float_t d, const json::string_t& s) {
    return add(Value::from_float_text(d, s));
  }
  bool string(json::string_t& s) { return add(Value(std::move(s))); }
  bool binary(json::binary_t&) { return fail_here("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }

  bool key(json::string_t& k) {
    Frame& f = frames_[depth_ - 1];
    if (options_.duplicate_keys == DuplicateKeys::refuse && !f.seen.insert(k).second) {
      return fail_here("duplicate field `" + k + "`");
    }
    f.key = std::move(k);
    return true;
  }

  bool end_object() {
    Frame& f = frames_[--depth_];
    Value v(Object::from_members(std::move(f.members)));
    f.members = {};
    f.seen.clear();
    return add(std::move(v));
  }

  bool end_array() {
    Frame& f = frames_[--depth_];
    Value v(std::move(f.items));
    f.items = {};
    return add(std::move(v));
  }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex) {
    error_ = describe_syntax_error(ex, last_token, position);
    return false;
  }

  std::optional<Error> take_error() { return std::move(error_); }
  Value take_root() { return std::move(root_); }

 private:
  struct Frame {
    bool object = false;
    Array items;
    std::vector<Member> members;
    std::string key;
    std::unordered_set<std::string> seen;  // only filled when repeated keys are refused
  };

  bool open(bool object) {
    if (depth_ >= options_.max_depth) return fail_here("recursion limit exceeded");
    if (frames_.size() == depth_) frames_.emplace_back();
    frames_[depth_].object = object;
    ++depth_;
    return true;
  }

  bool add(Value v) {
    if (depth_ == 0) {
      // A number is only known to end when the lexer has read the byte after it.
      root_end_ = static_cast<std::size_t>(*reached_ - text_.data()) - (v.is_number() ? 1 : 0);
      root_ = std::move(v);
      return true;
    }
    Frame& f = frames_[depth_ - 1];
    if (f.object) {
      f.members.push_back(Member{std::move(f.key), std::move(v)});
    } else {
      f.items.push_back(std::move(v));
    }
    return true;
  }

  bool fail_here(std::string message) {
    error_ = error_at(std::move(message), text_, static_cast<std::size_t>(*reached_ - text_.data()));
    return false;
  }

  // nlohmann words its syntax errors for its own users ("[json.exception.parse_error.101] ...");
  // this program's readers speak in short lower-case sentences, so the fault is renamed from what the
  // lexer found and where the parser stood. `position` is just past the last byte the lexer read.
  Error describe_syntax_error(const nlohmann::detail::exception& ex, const std::string& token,
                              std::size_t position) const {
    auto at = [&](std::string message, std::size_t offset) { return error_at(std::move(message), text_, offset); };
    if (ex.id == 406) return at("number out of range", position);
    const std::string_view what = ex.what();
    auto has = [&](std::string_view part) { return what.find(part) != std::string_view::npos; };
    if (has("; expected end of input")) {
      // The place is the first byte after the value that is not white space.
      std::size_t offset = root_end_;
      while (offset < text_.size() && (text_[offset] == ' ' || text_[offset] == '\t' ||
                                       text_[offset] == '\n' || text_[offset] == '\r')) {
        ++offset;
      }
      return at("trailing characters", offset + 1);
    }
    // Faults inside one token: the place is the byte that broke it.
    if (has("control character")) return at("control character (\\u0000-\\u001F) found while parsing a string", position);
    if (has("missing closing quote")) return at("EOF while parsing a string", position);
    if (has("forbidden character after backslash") || has("must be followed by 4 hex digits"))
      return at("invalid escape", position);
    if (has("surrogate")) return at("lone surrogate in hex escape", position);
    if (has("ill-formed UTF-8")) return at("invalid unicode code point", position);
    if (has("invalid number")) return at("invalid number", position);
    if (has("invalid literal")) {
      // A letter before the byte that broke the literal means a misspelt true, false or null.
      const std::size_t bad = std::min(position, text_.size());
      const bool ident = bad >= 2 && text_[bad - 2] >= 'a' && text_[bad - 2] <= 'z';
      return at(ident ? "expected ident" : "expected value", position);
    }

    // A whole token in the wrong place: the place is the token's first byte.
    std::string_view found;
    if (auto p = what.find("- unexpected "); p != std::string_view::npos) {
      found = what.substr(p + 13);
      found = found.substr(0, found.find(';'));
    }
    const bool eof = found == "end of input";
    std::size_t offset = position;
    if (eof) {
      offset = text_.size();
    } else if (found == "string literal" || found == "number literal") {
      offset = position >= token.size() ? position - token.size() + 1 : position;
    } else if (found == "'true'" || found == "'null'") {
      offset = position >= 4 ? position - 3 : position;
    } else if (found == "'false'") {
      offset = position >= 5 ? position - 4 : position;
    }

    const Frame* top = depth_ > 0 ? &frames_[depth_ - 1] : nullptr;
    const std::size_t count = top ? (top->object ? top->members.size() : top->items.size()) : 0;
    std::string_view context;
    if (auto p = what.find("while parsing "); p != std::string_view::npos) {
      context = what.substr(p + 14);
      context = context.substr(0, context.find(" - "));
    }
    std::string message;
    if (context == "object key") {
      if (eof) message = count == 0 ? "EOF while parsing an object" : "EOF while parsing a value";
      else message = found == "'}'" ? "trailing comma" : "key must be a string";
    } else if (context == "object separator") {
      message = eof ? "EOF while parsing an object" : "expected `:`";
    } else if (context == "object") {
      message = eof ? "EOF while parsing an object" : "expected `,` or `}`";
    } else if (context == "array") {
      message = eof ? "EOF while parsing a list" : "expected `,` or `]`";
    } else {
      const bool in_array = top && !top->object;
      if (eof) message = in_array && count == 0 ? "EOF while parsing a list" : "EOF while parsing a value";
      else if (in_array && count > 0 && found == "']'") message = "trailing comma";
      else message = "expected value";
    }
    return at(std::move(message), offset);
  }

  std::string_view text_;
  const ParseOptions& options_;
  const char** reached_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  Value root_;
  std::size_t root_end_ = 0;
  std::optional<Error> error_;
};

}  // namespace

namespace detail {

Result<Value> parse_reference(std::string_view text, const ParseOptions& options) {
  const char* reached = text.data();
  TreeBuilder builder(text, options, &reached);
  try {
    TrackingIterator first{text.data(), &reached};
    TrackingIterator last{text.data() + text.size(), &reached};
    const bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (auto error = builder.take_error()) return std::unexpected(std::move(*error));
    if (!ok) return std::unexpected(Error{"invalid JSON text"});
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error{"out of memory while parsing JSON"});
  } catch (const std::exception& e) {
    return std::unexpected(Error{std::string("JSON parser failure: ") + e.what()});
  }
  return builder.take_root();
}

}  // namespace detail

// simdjson reads the texts it accepts several times faster; whatever it declines, the reference reader
// reads again, so what is accepted and every message (with its line and column) are that reader's.
Result<Value> parse(std::string_view text, const ParseOptions& options) {
  try {
    if (std::optional<Value> v = detail::parse_fast(text, options)) return std::move(*v);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error{"out of memory while parsing JSON"});
  }
  return detail::parse_reference(text, options);
}

}  // namespace qv::json
static_assert(sizeof(qv::json::Value) == 40, "a value is a 32-byte string or float and its kind");
