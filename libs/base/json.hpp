#pragma once
// JSON values as this program holds them after parsing: a tree of plain values in which every object
// keeps its members sorted by key in ascending byte order with one value per key, and every number
// keeps its kind (unsigned, negative, floating point). A parsed floating-point number also keeps the
// text it was written with, so a 32-bit reader can round that text directly instead of rounding twice.
//
// Parsing goes through a depth-limited event reader: text nested deeper than the limit is refused with
// "recursion limit exceeded" instead of exhausting the stack, and nothing of the third-party readers
// leaks out of this header. Copying, comparing and destroying a tree never recurse, so a tree of any
// depth, however it was built, is safe to handle.
//
// Layout. A value is 16 bytes: a number, a string of up to 15 bytes, or a float with a text of up to 7
// bytes sits in place; anything longer, and the children of an array or object, sit in one block the
// value points to. A parse carves its blocks from chunks it allocates one after another (a large text
// makes a hundred thousand small containers, and from the heap allocating and freeing them took most
// of the parse); a chunk goes back when the last block carved from it is freed, so any part of a tree
// may outlive the rest, be grown, or be freed on another thread. Blocks made outside a parse come from
// the heap. A value holds no pointer into itself, so containers move their children byte for byte.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv::json {

// The error of every JSON operation: parsing, reading records and writing. A parse error carries the
// line (from 1) and column (bytes from the start of the line, the faulty byte included) of the fault;
// errors raised on an already parsed tree carry line 0.
struct Error {
  Error() = default;
  Error(std::string message_, std::size_t line_ = 0, std::size_t column_ = 0)
      : message(std::move(message_)), line(line_), column(column_) {}

  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  // Where in the tree a record's read failed, as keys and positions from the value read
  // ("spreads[3].items[7].fill.tint"); empty at that value itself, and for parse errors.
  std::string path;

  // The message, followed by " at line {} column {}" when the error has a place in a text.
  std::string text() const;
  // The text, followed by " at {path}" when the error has a path: for a file's whole tree, where a
  // message alone would not tell which of a million values is wrong.
  std::string text_with_path() const;
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

enum class Kind : std::uint8_t {
  null,
  boolean,
  unsigned_integer,  // an integer >= 0
  signed_integer,    // an integer < 0
  floating,          // any other number; never an infinity or NaN
  string,
  array,
  object,
};

class Value;
struct Member;

namespace detail {

struct TreeAccess;

// The 16 bytes of a value and of each handle below. The last byte (the tag) holds the kind in its low
// three bits; the rest of the tag and bytes 0-14 are the kind's own (json.cpp describes each form).
struct Cell {
  alignas(8) unsigned char bytes[16];
};

// Tag bits the inline accessors below read (detail/json_tree.hpp has the whole layout).
constexpr unsigned char kBoxed = 8;  // a string's or float's bytes are in a block
constexpr int kLengthShift = 4;      // the length of a string or float text held in place

}  // namespace detail

// A string of the tree (object keys and string values): read-only bytes, viewed as a string_view.
// Up to 15 bytes sit in place; a longer string lives in a block of its own.
class String {
 public:
  String() noexcept;
  String(std::string_view s);
  String(const std::string& s) : String(std::string_view(s)) {}
  String(const char* s) : String(std::string_view(s)) {}
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  const char* data() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](std::size_t i) const noexcept { return data()[i]; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const String& a, const String& b) noexcept { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept { return a.view() <=> b.view(); }
  template <typename T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, String>)
  friend bool operator==(const String& a, const T& b) noexcept {
    return a.view() == std::string_view(b);
  }
  template <typename T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, String>)
  friend std::strong_ordering operator<=>(const String& a, const T& b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  friend class Value;
  friend struct detail::TreeAccess;
  detail::Cell cell_;
};

// As the string_view it is (test failures print keys and strings).
std::ostream& operator<<(std::ostream& out, const String& s);

// An array's elements: a vector of values with the vector's interface for what the program uses
// (iterators are pointers). Up to 2^32 - 1 elements; growing past that throws std::length_error.
class Array {
 public:
  using value_type = Value;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Value&;
  using const_reference = const Value&;
  using pointer = Value*;
  using const_pointer = const Value*;
  using iterator = Value*;
  using const_iterator = const Value*;

  Array() noexcept;
  Array(std::initializer_list<Value> values);
  explicit Array(std::size_t n);
  Array(std::size_t n, const Value& value);
  template <std::input_iterator It>
  Array(It first, It last) : Array() {
    for (; first != last; ++first) emplace_back(*first);
  }
  Array(const Array& other);
  Array(Array&& other) noexcept;
  Array& operator=(const Array& other);
  Array& operator=(Array&& other) noexcept;
  ~Array();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept;
  Value* data() noexcept;
  const Value* data() const noexcept;
  iterator begin() noexcept { return data(); }
  iterator end() noexcept;
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept;
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  Value& operator[](std::size_t i) noexcept;
  const Value& operator[](std::size_t i) const noexcept;
  // Throws std::out_of_range past the end, as the vector's does.
  Value& at(std::size_t i);
  const Value& at(std::size_t i) const;
  Value& front() noexcept { return *data(); }
  const Value& front() const noexcept { return *data(); }
  Value& back() noexcept;
  const Value& back() const noexcept;

  void reserve(std::size_t n);
  void resize(std::size_t n);
  void clear() noexcept;
  void push_back(const Value& value);
  void push_back(Value&& value);
  template <typename... A>
  Value& emplace_back(A&&... args);
  void pop_back() noexcept;
  iterator insert(const_iterator at, Value value);
  iterator erase(const_iterator at);
  iterator erase(const_iterator first, const_iterator last);
  void swap(Array& other) noexcept;

  friend bool operator==(const Array& a, const Array& b);

 private:
  friend class Value;
  friend class Object;
  friend struct detail::TreeAccess;
  // Room for `n` elements at least, keeping those there are.
  void grow_to(std::size_t n);
  // Puts the 16 bytes of a value made elsewhere at the end; the caller has made room.
  void place_back(Value&& value) noexcept;
  detail::Cell cell_;
};

// An object: members sorted by key in ascending byte order, one member per key. Every way of changing
// it keeps that order, so readers can rely on it.
class Object {
 public:
  Object() noexcept;
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  // Sorts the members by key; of members with the same key the last one wins.
  static Object from_members(std::vector<Member> members);
  // The same, moving the members out of a range the caller keeps (a fixed array on the stack makes an
  // object in one allocation).
  static Object from_members(std::span<Member> members);

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::span<const Member> members() const noexcept;
  const Member* begin() const noexcept;
  const Member* end() const noexcept;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the value under `key`, adding the member in its sorted place when it is new.
  Value& insert_or_assign(std::string_view key, Value value);
  bool erase(std::string_view key);
  // Removes the member and gives its value, or none when there is no such key.
  std::optional<Value> take(std::string_view key);

  bool operator==(const Object& other) const;

 private:
  friend class Value;
  friend struct detail::TreeAccess;
  Member* member_data() const noexcept;
  std::size_t lower_bound(std::string_view key) const noexcept;
  detail::Cell cell_;
};

// One JSON value. Made from C++ values with the constructors below (an integer keeps its sign as the
// kind, a double that is not finite becomes null, as a JSON number has no form for it).
class Value {
 public:
  // A floating-point number and the text it was parsed from (empty when made in memory). The text
  // views the value's own bytes: it lives as long as the value stays as it is.
  struct Float {
    double value = 0;
    std::string_view text;
  };

  Value() noexcept : cell_{} {}
  Value(std::nullptr_t) noexcept : cell_{} {}
  template <typename B>
    requires std::is_same_v<B, bool>
  Value(B b) noexcept : cell_{} {
    cell_.bytes[0] = b ? 1 : 0;
    cell_.bytes[15] = static_cast<unsigned char>(Kind::boolean);
  }
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Value(I i) noexcept : cell_{} {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        set_number(Kind::signed_integer, static_cast<std::uint64_t>(static_cast<std::int64_t>(i)));
        return;
      }
    }
    set_number(Kind::unsigned_integer, static_cast<std::uint64_t>(i));
  }
  Value(double d) noexcept;
  Value(float f) noexcept : Value(static_cast<double>(f)) {}
  Value(String s) noexcept;
  Value(const std::string& s) : Value(String(s)) {}
  Value(std::string_view s) : Value(String(s)) {}
  Value(const char* s) : Value(String(s)) {}
  Value(Array a) noexcept;
  Value(Object o) noexcept;
  // A floating-point number together with the text it was read from. `value` must be finite (it is
  // for every number the parser accepts); a value that is not gives null.
  static Value from_float_text(double value, std::string_view text);

  Value(const Value& other);
  Value(Value&& other) noexcept : cell_(other.cell_) { other.cell_ = detail::Cell{}; }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() {
    if (owns_block()) release();
  }

  Kind kind() const noexcept { return static_cast<Kind>(cell_.bytes[15] & 7); }
  bool is_null() const noexcept { return kind() == Kind::null; }
  bool is_number() const noexcept {
    return kind() == Kind::unsigned_integer || kind() == Kind::signed_integer || kind() == Kind::floating;
  }

  // Plain accessors: none when the value has another kind.
  std::optional<bool> as_bool() const noexcept;
  std::optional<std::uint64_t> as_u64() const noexcept;  // an integer from 0 to 2^64-1
  std::optional<std::int64_t> as_i64() const noexcept;   // an integer that fits 64 signed bits
  std::optional<double> as_f64() const noexcept;         // any number, converted
  std::optional<std::string_view> as_string() const noexcept;

  std::optional<Float> if_float() const noexcept;
  const String* if_string() const noexcept { return kind() == Kind::string ? &string_ : nullptr; }
  String* if_string() noexcept { return kind() == Kind::string ? &string_ : nullptr; }
  const Array* if_array() const noexcept { return kind() == Kind::array ? &array_ : nullptr; }
  Array* if_array() noexcept { return kind() == Kind::array ? &array_ : nullptr; }
  const Object* if_object() const noexcept { return kind() == Kind::object ? &object_ : nullptr; }
  Object* if_object() noexcept { return kind() == Kind::object ? &object_ : nullptr; }

  // The member `key` of an object; none for a missing key or a value that is not an object.
  const Value* find(std::string_view key) const;

  // Deep comparison. Numbers compare by kind and value (a float's text does not count).
  bool operator==(const Value& other) const;

 private:
  friend class Array;
  friend class Object;
  friend struct detail::TreeAccess;
  void set_number(Kind kind, std::uint64_t bits) noexcept {
    std::memcpy(cell_.bytes, &bits, sizeof bits);
    cell_.bytes[15] = static_cast<unsigned char>(kind);
  }
  // Strings and floats with a block, and arrays and objects (whose block may be none).
  bool owns_block() const noexcept { return (cell_.bytes[15] & 8) != 0 || (cell_.bytes[15] & 6) == 6; }
  void release() noexcept;  // frees every block below and in this value, without recursion
  // Every kind's form is a Cell at the start, so the tag can be read whatever the value holds.
  union {
    detail::Cell cell_;
    String string_;
    Array array_;
    Object object_;
  };
};

struct Member {
  String key;
  Value value;
  bool operator==(const Member& other) const { return key == other.key && value == other.value; }
};

// ---- Inline parts of the handles ------------------------------------------------------------------

inline const char* String::data() const noexcept {
  if (cell_.bytes[15] & detail::kBoxed) {
    const char* p;
    std::memcpy(&p, cell_.bytes, sizeof p);
    return p;
  }
  return reinterpret_cast<const char*>(cell_.bytes);
}

inline std::size_t String::size() const noexcept {
  if (cell_.bytes[15] & detail::kBoxed) {
    std::uint64_t w;
    std::memcpy(&w, cell_.bytes + 8, sizeof w);
    return static_cast<std::size_t>(w & ((std::uint64_t{1} << 48) - 1));
  }
  return cell_.bytes[15] >> detail::kLengthShift;
}

inline std::optional<Value::Float> Value::if_float() const noexcept {
  if (kind() != Kind::floating) return std::nullopt;
  Float f;
  if (cell_.bytes[15] & detail::kBoxed) {
    const char* block;
    std::memcpy(&block, cell_.bytes, sizeof block);
    std::uint64_t w;
    std::memcpy(&w, cell_.bytes + 8, sizeof w);
    std::memcpy(&f.value, block, sizeof f.value);
    f.text = std::string_view(block + sizeof f.value, static_cast<std::size_t>(w & ((std::uint64_t{1} << 48) - 1)));
  } else {
    std::memcpy(&f.value, cell_.bytes, sizeof f.value);
    f.text = std::string_view(reinterpret_cast<const char*>(cell_.bytes + 8), cell_.bytes[15] >> detail::kLengthShift);
  }
  return f;
}

inline std::size_t Array::size() const noexcept {
  std::uint32_t n;
  std::memcpy(&n, cell_.bytes + 8, sizeof n);
  return n;
}

inline Value* Array::data() noexcept {
  Value* p;
  std::memcpy(&p, cell_.bytes, sizeof p);
  return p;
}

inline const Value* Array::data() const noexcept {
  const Value* p;
  std::memcpy(&p, cell_.bytes, sizeof p);
  return p;
}

inline Array::iterator Array::end() noexcept { return data() + size(); }
inline Array::const_iterator Array::end() const noexcept { return data() + size(); }
inline Value& Array::operator[](std::size_t i) noexcept { return data()[i]; }
inline const Value& Array::operator[](std::size_t i) const noexcept { return data()[i]; }
inline Value& Array::back() noexcept { return data()[size() - 1]; }
inline const Value& Array::back() const noexcept { return data()[size() - 1]; }

inline void Array::place_back(Value&& value) noexcept {
  const auto n = static_cast<std::uint32_t>(size());
  std::memcpy(static_cast<void*>(data() + n), &value.cell_, sizeof(detail::Cell));
  value.cell_ = detail::Cell{};
  const std::uint32_t grown = n + 1;
  std::memcpy(cell_.bytes + 8, &grown, sizeof grown);
}

inline void Array::push_back(Value&& value) {
  if (size() == capacity()) grow_to(size() + 1);
  place_back(std::move(value));
}

inline void Array::push_back(const Value& value) {
  Value copy(value);  // first: `value` may be one of the elements
  push_back(std::move(copy));
}

template <typename... A>
Value& Array::emplace_back(A&&... args) {
  Value made(std::forward<A>(args)...);
  push_back(std::move(made));
  return back();
}

inline std::size_t Object::size() const noexcept {
  std::uint32_t n;
  std::memcpy(&n, cell_.bytes + 8, sizeof n);
  return n;
}

inline Member* Object::member_data() const noexcept {
  Member* p;
  std::memcpy(&p, cell_.bytes, sizeof p);
  return p;
}

inline std::span<const Member> Object::members() const noexcept { return {member_data(), size()}; }
inline const Member* Object::begin() const noexcept { return member_data(); }
inline const Member* Object::end() const noexcept { return member_data() + size(); }

enum class DuplicateKeys : std::uint8_t {
  last_wins,  // a key given twice in one object keeps its last value, silently
  refuse,     // a key given twice fails the parse with "duplicate field `{}`"
};

struct ParseOptions {
  // Levels of nested arrays and objects the text may use; one more fails with "recursion limit
  // exceeded". Documents and settings files use 127.
  std::size_t max_depth = 127;
  DuplicateKeys duplicate_keys = DuplicateKeys::last_wins;
  // Values the text may hold (every scalar, array and object, members' keys not counted); one more
  // fails with "more than {max_values} values". A value takes 16 bytes of the tree and as much again
  // while it is built, and may take two bytes of text: a budget keeps a small text of many small
  // values (deflated a thousandfold) from taking gigabytes. Texts over 16 MiB are looked over
  // before the fast reader indexes them, so that neither a text over the budget nor one nested past
  // `max_depth` costs an index of four bytes for each of its bytes before it is refused.
  std::size_t max_values = SIZE_MAX;
  // The fast reader keeps its index of the text's structure for the thread's next text (up to 64 MB
  // of text). A text read once, such as a document being opened, gives it back when read instead,
  // so that its memory is free for what is built from the tree.
  bool keep_index = true;
};

// Parses one JSON text: a single value with nothing but white space around it (and an optional UTF-8
// byte order mark before it, as some editors save files). Syntax errors carry the line and column of
// the fault.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});

// Drops `value` on the releaser thread (base/release.hpp): freeing the tree of a large text takes a
// fifth of the time of parsing it, work that a caller done with the tree need not wait for. Leaves
// `value` null.
void release_later(Value& value);

}  // namespace qv::json
