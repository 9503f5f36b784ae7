#include "base/json.hpp"

#include "base/detail/json_arena.hpp"
#include "base/detail/json_parse.hpp"
#include "base/detail/json_tree.hpp"
#include "base/detail/thread_kept.hpp"
#include "base/release.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace qv::json {

using detail::Cell;

std::string Error::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string Error::text_with_path() const { return path.empty() ? text() : text() + " at " + path; }

// ---- Blocks of a tree -----------------------------------------------------------------------------

namespace {

// A container release_tree has still to go through: its cells not yet looked at, and its block.
struct Open {
  const Cell* at;
  const Cell* end;
  void* block;
  detail::Source source;
};

// The levels past release_tree's own, kept on each thread from one release to the next: grown afresh
// for each deep tree, the stack took a new allocation and a copy of the levels so far at each
// doubling, most of them mappings of their own whose pages were all fresh (a tree 20,000 levels deep
// cost some 2 MB of page faults and 1.3 MB of copying each time it was freed). Kept up to kKeptLevels
// levels' room, where the leak check always finds it (see thread_kept.hpp); a value freed by a
// destructor that runs after the thread's copy is gone, as the thread ends, takes a stack of its own.
constexpr std::size_t kKeptLevels = std::size_t{1} << 16;
struct Spill {
  std::vector<Open> levels;
};

// Frees every block in and below `root`, without recursion: a walk with its own stack of containers
// whose cells are still to be looked at, which reads each cell once and frees a container's block
// when it has been through it.
void release_tree(const Cell& root) noexcept {
  detail::Releaser out;
  if (!detail::is_container(root)) {
    if (detail::is_boxed(root)) out.release(detail::cell_block(root), detail::cell_source(root));
    return;
  }
  constexpr std::size_t kInline = 32;
  Open inline_open[kInline];
  std::vector<Open> own;  // past kInline levels when the thread's kept stack is gone
  Spill* kept = base::detail::ThreadKept<Spill>::get();
  std::vector<Open>& more = kept ? kept->levels : own;
  struct Done {
    std::vector<Open>& more;
    ~Done() {
      more.clear();
      if (more.capacity() > kKeptLevels) std::vector<Open>().swap(more);
    }
  } done{more};
  std::size_t depth = 0;
  const auto push = [&](const Cell& c) {
    void* block = detail::cell_block(c);
    if (!block) return;
    const auto* cells = static_cast<const Cell*>(block);
    const Open o{cells, cells + std::size_t{detail::cell_count(c)} * detail::cells_per_child(c), block,
                 detail::cell_source(c)};
    // The blocks below are far apart in memory and each is read once: asked for all at once, their
    // cache misses overlap instead of coming one after another.
    for (const Cell* p = o.at; p != o.end; ++p)
      if (detail::is_container(*p)) __builtin_prefetch(detail::cell_block(*p));
    if (depth < kInline) inline_open[depth] = o;
    else more.push_back(o);  // running out of memory here ends the program, as everywhere else
    ++depth;
  };
  push(root);
  while (depth > 0) {
    Open& top = depth <= kInline ? inline_open[depth - 1] : more.back();
    if (top.at == top.end) {
      out.release(top.block, top.source);
      if (depth > kInline) more.pop_back();
      --depth;
      continue;
    }
    const Cell& c = *top.at++;
    if (detail::is_boxed(c)) out.release(detail::cell_block(c), detail::cell_source(c));
    else if (detail::is_container(c)) push(c);  // `top` is not used after this
  }
}

// A cell whose block, if any, is a heap copy of `from`'s block; a container's cells are left null
// and queued in `jobs` with the cells they copy.
struct CopyJob {
  const Cell* from;
  Cell* to;
  std::size_t cells;
};

void copy_cell(const Cell& from, Cell& to, std::vector<CopyJob>& jobs) {
  const unsigned char tag = detail::cell_tag(from);
  if (detail::is_boxed(from)) {
    const std::size_t length = detail::boxed_length(from);
    const std::size_t bytes = length + (detail::cell_kind(from) == Kind::floating ? sizeof(double) : 0);
    void* block = detail::heap_block(bytes);
    std::memcpy(block, detail::cell_block(from), bytes);
    detail::set_boxed(to, detail::cell_kind(from), block, length, detail::kHeap);
    return;
  }
  if ((tag & 6) != 6) {
    to = from;
    return;
  }
  const std::uint32_t count = detail::cell_count(from);
  if (count == 0) {
    to = detail::empty_cell(detail::cell_kind(from));
    return;
  }
  const std::size_t cells = std::size_t{count} * detail::cells_per_child(from);
  void* block = detail::heap_block(cells * sizeof(Cell));
  std::memset(block, 0, cells * sizeof(Cell));  // null cells until copied: the tree can be freed at any step
  detail::set_container(to, detail::cell_kind(from), block, count, 0, detail::kHeap);
  jobs.push_back({static_cast<const Cell*>(detail::cell_block(from)), static_cast<Cell*>(block), cells});
}

// copy_tree's stack of containers to copy, kept on each thread as release_tree keeps its levels: made
// afresh, it was an allocation of its own (and its growth) for every container value copied.
struct KeptJobs {
  std::vector<CopyJob> jobs;
};

// Copies `from` into `to` (which holds nothing) without recursion. On running out of memory `to`
// holds a tree with null cells where copying stopped, for the caller to free.
void copy_tree(const Cell& from, Cell& to) {
  std::vector<CopyJob> own;  // when the thread's kept stack is gone
  KeptJobs* kept = base::detail::ThreadKept<KeptJobs>::get();
  std::vector<CopyJob>& jobs = kept ? kept->jobs : own;
  struct Done {
    std::vector<CopyJob>& jobs;
    ~Done() {
      jobs.clear();  // what a copy that ran out of memory left
      if (jobs.capacity() > kKeptLevels) std::vector<CopyJob>().swap(jobs);
    }
  } done{jobs};
  copy_cell(from, to, jobs);
  while (!jobs.empty()) {
    const CopyJob job = jobs.back();
    jobs.pop_back();
    for (std::size_t i = 0; i < job.cells; ++i) copy_cell(job.from[i], job.to[i], jobs);
  }
}

void copy_tree_or_free(const Cell& from, Cell& to) {
  try {
    copy_tree(from, to);
  } catch (...) {
    release_tree(to);
    to = Cell{};
    throw;
  }
}

// Capacity codes (byte 12 of a container).
std::size_t capacity_of(const Cell& c) {
  const unsigned char code = c.bytes[12];
  return code == 0 ? detail::cell_count(c) : std::size_t{1} << (code - 1);
}

// Moves a container's children into a heap block with room for `n` children at least (a power of two).
void grow_container(Cell& c, std::size_t n, std::size_t child_bytes) {
  if (n > detail::kMaxCount) throw std::length_error("JSON container of more than 2^32 - 1 children");
  const std::size_t capacity = std::max<std::size_t>(4, std::bit_ceil(n));
  const std::uint32_t count = detail::cell_count(c);
  void* block = detail::heap_block(capacity * child_bytes);
  void* old = detail::cell_block(c);
  if (old) {
    if (count) std::memcpy(block, old, count * child_bytes);
    detail::release_block(old, detail::cell_source(c));
  }
  const auto code = static_cast<unsigned char>(std::countr_zero(capacity) + 1);
  detail::set_container(c, detail::cell_kind(c), block, count, code, detail::kHeap);
}

}  // namespace

// ---- String ---------------------------------------------------------------------------------------

String::String() noexcept : cell_(detail::empty_cell(Kind::string)) {}

String::String(std::string_view s) {
  if (s.size() <= detail::kInlineString) {
    detail::set_inline_string(cell_, s.data(), s.size());
    return;
  }
  void* block = detail::heap_block(s.size());
  std::memcpy(block, s.data(), s.size());
  detail::set_boxed(cell_, Kind::string, block, s.size(), detail::kHeap);
}

String::String(const String& other) : cell_(other.cell_) {
  if (detail::is_boxed(other.cell_)) {
    std::vector<CopyJob> none;
    copy_cell(other.cell_, cell_, none);
  }
}

String::String(String&& other) noexcept : cell_(other.cell_) { other.cell_ = detail::empty_cell(Kind::string); }

String& String::operator=(const String& other) {
  if (this != &other) *this = String(other);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    String taken(std::move(other));
    std::swap(cell_, taken.cell_);
  }
  return *this;
}

String::~String() {
  if (detail::is_boxed(cell_)) detail::release_block(detail::cell_block(cell_), detail::cell_source(cell_));
}

std::ostream& operator<<(std::ostream& out, const String& s) { return out << s.view(); }

// ---- Array ----------------------------------------------------------------------------------------

Array::Array() noexcept : cell_(detail::empty_cell(Kind::array)) {}

Array::Array(std::initializer_list<Value> values) : Array() {
  reserve(values.size());
  for (const Value& v : values) push_back(v);
}

Array::Array(std::size_t n) : Array() { resize(n); }

Array::Array(std::size_t n, const Value& value) : Array() {
  reserve(n);
  for (std::size_t i = 0; i < n; ++i) push_back(value);
}

Array::Array(const Array& other) : cell_(detail::empty_cell(Kind::array)) { copy_tree_or_free(other.cell_, cell_); }

Array::Array(Array&& other) noexcept : cell_(other.cell_) { other.cell_ = detail::empty_cell(Kind::array); }

Array& Array::operator=(const Array& other) {
  if (this != &other) {
    Array copy(other);
    swap(copy);
  }
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    Array taken(std::move(other));  // first: `other` may be inside this array
    swap(taken);
  }
  return *this;
}

Array::~Array() { release_tree(cell_); }

std::size_t Array::capacity() const noexcept { return capacity_of(cell_); }

Value& Array::at(std::size_t i) {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return data()[i];
}

const Value& Array::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("json::Array::at");
  return data()[i];
}

void Array::grow_to(std::size_t n) { grow_container(cell_, n, sizeof(Value)); }

void Array::reserve(std::size_t n) {
  if (n > capacity()) grow_to(n);
}

void Array::resize(std::size_t n) {
  const std::size_t old = size();
  if (n < old) {
    for (std::size_t i = n; i < old; ++i) data()[i].~Value();
  } else if (n > old) {
    reserve(n);
    std::memset(static_cast<void*>(data() + old), 0, (n - old) * sizeof(Value));
  }
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n));
}

void Array::clear() noexcept {
  const std::size_t n = size();
  for (std::size_t i = 0; i < n; ++i) data()[i].~Value();
  detail::set_cell_count(cell_, 0);
}

void Array::pop_back() noexcept {
  const std::size_t n = size();
  data()[n - 1].~Value();
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n - 1));
}

Array::iterator Array::insert(const_iterator at, Value value) {
  const auto i = static_cast<std::size_t>(at - begin());
  const std::size_t n = size();
  if (n == capacity()) grow_to(n + 1);
  Value* p = data();
  std::memmove(static_cast<void*>(p + i + 1), p + i, (n - i) * sizeof(Value));
  std::memcpy(static_cast<void*>(p + i), &value.cell_, sizeof(Cell));
  value.cell_ = Cell{};
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n + 1));
  return p + i;
}

Array::iterator Array::erase(const_iterator at) { return erase(at, at + 1); }

Array::iterator Array::erase(const_iterator first, const_iterator last) {
  const auto i = static_cast<std::size_t>(first - begin());
  const auto j = static_cast<std::size_t>(last - begin());
  const std::size_t n = size();
  Value* p = data();
  for (std::size_t k = i; k < j; ++k) p[k].~Value();
  std::memmove(static_cast<void*>(p + i), p + j, (n - j) * sizeof(Value));
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n - (j - i)));
  return p + i;
}

void Array::swap(Array& other) noexcept { std::swap(cell_, other.cell_); }

bool operator==(const Array& a, const Array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// ---- Object ---------------------------------------------------------------------------------------

Object::Object() noexcept : cell_(detail::empty_cell(Kind::object)) {}

Object::Object(const Object& other) : cell_(detail::empty_cell(Kind::object)) { copy_tree_or_free(other.cell_, cell_); }

Object::Object(Object&& other) noexcept : cell_(other.cell_) { other.cell_ = detail::empty_cell(Kind::object); }

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    Object copy(other);
    std::swap(cell_, copy.cell_);
  }
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    Object taken(std::move(other));  // first: `other` may be inside this object
    std::swap(cell_, taken.cell_);
  }
  return *this;
}

Object::~Object() { release_tree(cell_); }

Object Object::from_members(std::vector<Member> members) { return from_members(std::span<Member>(members)); }

Object Object::from_members(std::span<Member> members) {
  Object o;
  if (members.empty()) return o;
  if (members.size() > detail::kMaxCount) throw std::length_error("JSON object of more than 2^32 - 1 members");
  std::vector<std::uint32_t> order;
  std::size_t kept = members.size();
  // Keys strictly increasing: sorted with no repeats, found in one comparison a pair.
  const bool in_order = std::adjacent_find(members.begin(), members.end(), [](const Member& a, const Member& b) {
                          return !(a.key < b.key);
                        }) == members.end();
  if (!in_order) {
    // Sorted through an index, so members are only ever moved into their place. The sort is stable,
    // so repeated keys stay in their written order: keep the last of each run.
    order.resize(members.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return members[a].key < members[b].key; });
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
      if (members[order[i + 1]].key == members[order[i]].key) --kept;
  }
  auto* block = static_cast<Member*>(detail::heap_block(kept * sizeof(Member)));
  std::size_t at = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (in_order) {
      new (block + at++) Member(std::move(members[i]));
      continue;
    }
    if (i + 1 < order.size() && members[order[i + 1]].key == members[order[i]].key) continue;
    new (block + at++) Member(std::move(members[order[i]]));
  }
  detail::set_container(o.cell_, Kind::object, block, static_cast<std::uint32_t>(kept), 0, detail::kHeap);
  return o;
}

std::size_t Object::lower_bound(std::string_view key) const noexcept {
  const Member* m = member_data();
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (m[mid].key.view() < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const Value* Object::find(std::string_view key) const {
  const std::size_t i = lower_bound(key);
  if (i == size() || member_data()[i].key.view() != key) return nullptr;
  return &member_data()[i].value;
}

Value* Object::find(std::string_view key) {
  const std::size_t i = lower_bound(key);
  if (i == size() || member_data()[i].key.view() != key) return nullptr;
  return &member_data()[i].value;
}

Value& Object::insert_or_assign(std::string_view key, Value value) {
  const std::size_t i = lower_bound(key);
  const std::size_t n = size();
  if (i < n && member_data()[i].key.view() == key) {
    member_data()[i].value = std::move(value);
    return member_data()[i].value;
  }
  String k(key);  // first: `key` may be one of the keys here
  if (n == capacity_of(cell_)) grow_container(cell_, n + 1, sizeof(Member));
  Member* m = member_data();
  std::memmove(static_cast<void*>(m + i + 1), m + i, (n - i) * sizeof(Member));
  new (m + i) Member{std::move(k), std::move(value)};
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n + 1));
  return m[i].value;
}

bool Object::erase(std::string_view key) { return take(key).has_value(); }

std::optional<Value> Object::take(std::string_view key) {
  const std::size_t i = lower_bound(key);
  const std::size_t n = size();
  Member* m = member_data();
  if (i == n || m[i].key.view() != key) return std::nullopt;
  Value v = std::move(m[i].value);
  m[i].~Member();
  std::memmove(static_cast<void*>(m + i), m + i + 1, (n - i - 1) * sizeof(Member));
  detail::set_cell_count(cell_, static_cast<std::uint32_t>(n - 1));
  return v;
}

bool Object::operator==(const Object& other) const {
  if (size() != other.size()) return false;
  const Member* a = member_data();
  const Member* b = other.member_data();
  for (std::size_t i = 0; i < size(); ++i)
    if (a[i].key != b[i].key || !(a[i].value == b[i].value)) return false;
  return true;
}

// ---- Value ----------------------------------------------------------------------------------------

Value::Value(double d) noexcept : cell_{} {
  if (std::isfinite(d)) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    set_number(Kind::floating, bits);
  }
}

Value::Value(String s) noexcept : cell_(s.cell_) { s.cell_ = detail::empty_cell(Kind::string); }
Value::Value(Array a) noexcept : cell_(a.cell_) { a.cell_ = detail::empty_cell(Kind::array); }
Value::Value(Object o) noexcept : cell_(o.cell_) { o.cell_ = detail::empty_cell(Kind::object); }

Value Value::from_float_text(double value, std::string_view text) {
  Value v(value);
  if (v.is_null() || text.empty()) return v;
  if (text.size() <= detail::kInlineFloatText) {
    std::memcpy(v.cell_.bytes + 8, text.data(), text.size());
    v.cell_.bytes[15] = static_cast<unsigned char>(detail::tag_of(Kind::floating) | (text.size() << detail::kLengthShift));
    return v;
  }
  auto* block = static_cast<char*>(detail::heap_block(sizeof(double) + text.size()));
  std::memcpy(block, &value, sizeof value);
  std::memcpy(block + sizeof value, text.data(), text.size());
  detail::set_boxed(v.cell_, Kind::floating, block, text.size(), detail::kHeap);
  return v;
}

void Value::release() noexcept {
  release_tree(cell_);
  cell_ = Cell{};
}

Value::Value(const Value& other) : cell_{} { copy_tree_or_free(other.cell_, cell_); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    std::swap(cell_, copy.cell_);
  }
  return *this;
}

// Moving out first and swapping makes `v = std::move(child_of_v)` safe: the old contents are destroyed
// only after the new ones are in place.
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value taken(std::move(other));
    std::swap(cell_, taken.cell_);
  }
  return *this;
}

std::optional<bool> Value::as_bool() const noexcept {
  if (kind() != Kind::boolean) return std::nullopt;
  return cell_.bytes[0] != 0;
}

std::optional<std::uint64_t> Value::as_u64() const noexcept {
  if (kind() != Kind::unsigned_integer) return std::nullopt;
  std::uint64_t u;
  std::memcpy(&u, cell_.bytes, sizeof u);
  return u;
}

std::optional<std::int64_t> Value::as_i64() const noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, cell_.bytes, sizeof bits);
  if (kind() == Kind::unsigned_integer) {
    if (bits <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(bits);
    return std::nullopt;
  }
  if (kind() == Kind::signed_integer) return static_cast<std::int64_t>(bits);
  return std::nullopt;
}

std::optional<double> Value::as_f64() const noexcept {
  if (auto u = as_u64()) return static_cast<double>(*u);
  if (kind() == Kind::signed_integer) return static_cast<double>(*as_i64());
  if (auto f = if_float()) return f->value;
  return std::nullopt;
}

std::optional<std::string_view> Value::as_string() const noexcept {
  if (kind() != Kind::string) return std::nullopt;
  return string_.view();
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
        if (a->string_ != b->string_) return false;
        break;
      case Kind::floating:
        if (a->if_float()->value != b->if_float()->value) return false;
        break;
      case Kind::array: {
        const Array& x = a->array_;
        const Array& y = b->array_;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
        break;
      }
      case Kind::object: {
        const Member* x = a->object_.member_data();
        const Member* y = b->object_.member_data();
        const std::size_t n = a->object_.size();
        if (n != b->object_.size()) return false;
        for (std::size_t i = 0; i < n; ++i) {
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

// Where the word the lexer stopped in begins, given the byte that broke it (the text's size at its
// end): a misspelt true, false or null at its first letter, which the lexer matched up to there; a
// byte that begins no token at itself. No completed token ends in a proper prefix of the three, so
// the letters before the byte are that word's own.
std::size_t literal_start(std::string_view text, std::size_t end) {
  for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
    for (std::size_t k = word.size() - 1; k >= 1; --k) {
      if (k <= end && text.substr(end - k, k) == word.substr(0, k)) return end - k;
    }
  }
  return end;
}

class TreeBuilder {
 public:
  using json = nlohmann::json;

  TreeBuilder(std::string_view text, const ParseOptions& options, const char** reached)
      : text_(text), options_(options), reached_(reached) {}

  bool null() { return counted() && add(Value()); }
  bool boolean(bool b) { return counted() && add(Value(b)); }
  bool number_unsigned(json::number_unsigned_t u) { return counted() && add(Value(u)); }
  bool number_integer(json::number_integer_t i) {
    if (!counted()) return false;
    // The lexer reads every number without a minus sign as unsigned, so a signed zero can only be
    // "-0": an integer, as it has no fraction or exponent, and the integer is 0.
    if (i == 0) return add(Value(std::uint64_t{0}));
    return add(Value(i));
  }
  bool number_float(json::number_float_t d, const json::string_t& s) {
    return counted() && add(Value::from_float_text(d, s));
  }
  bool string(json::string_t& s) { return counted() && add(Value(s)); }
  bool binary(json::binary_t&) { return fail_here("binary values are not JSON"); }

  bool start_object(std::size_t) { return counted() && open(true); }
  bool start_array(std::size_t) { return counted() && open(false); }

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

  // One more value, within the budget.
  bool counted() {
    if (++values_ <= options_.max_values) return true;
    return fail_here("more than " + std::to_string(options_.max_values) + " values");
  }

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
      f.members.push_back(Member{String(f.key), std::move(v)});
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
    // The description, without the text of the token that broke it ("last read: '...'"): that is the
    // input's own, and a string holding "control character" must not be taken for that fault.
    std::string described = ex.what();
    if (const std::size_t p = described.find("; last read: '"); p != std::string::npos)
      described.erase(p, std::min(described.size() - p, 14 + token.size() + 1));
    const std::string_view what = described;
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

    std::string_view context;
    if (auto p = what.find("while parsing "); p != std::string_view::npos) {
      context = what.substr(p + 14);
      context = context.substr(0, context.find(" - "));
    }
    const bool literal = has("invalid literal");
    if (literal && (context.empty() || context == "value")) {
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
    // The lexer takes a NUL byte for the end of the input: one it stopped at is a byte out of place
    // like any other, at its own column.
    const bool nul = found == "end of input" && position >= 1 && position <= text_.size() && text_[position - 1] == '\0';
    const bool eof = found == "end of input" && !nul;
    std::size_t offset = position;
    if (literal) {
      // A byte that begins no token where a key, a separator or a bracket belongs (a stray letter,
      // malformed UTF-8), or a misspelt true, false or null there: the place is its first byte.
      offset = literal_start(text_, std::min(position - 1, text_.size())) + 1;
    } else if (eof) {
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
  std::size_t values_ = 0;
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
    // nlohmann's lexer takes a NUL byte for the end of the input, so "1\0 tail" would read as 1 and
    // drop the rest. A NUL is no JSON white space, and inside a string it is refused above, so the
    // first one can only follow the value: it is trailing text, as any other byte there.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
      return std::unexpected(error_at("trailing characters", text, nul + 1));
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

void release_later(Value& value) {
  // Values that own no block free nothing: they are dropped here.
  if (!value.if_array() && !value.if_object()) {
    value = Value();
    return;
  }
  base::release_later(std::make_shared<const Value>(std::move(value)));
  value = Value();
}

}  // namespace qv::json
static_assert(sizeof(qv::json::Value) == 16 && sizeof(qv::json::Member) == 32, "a value is 16 bytes");
