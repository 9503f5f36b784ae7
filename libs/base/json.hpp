#pragma once
// JSON values as this program holds them after parsing: a tree of plain values in which every object
// keeps its members sorted by key in ascending byte order with one value per key, and every number
// keeps its kind (unsigned, negative, floating point). A parsed floating-point number also keeps the
// text it was written with, so a 32-bit reader can round that text directly instead of rounding twice.
//
// Parsing goes through a depth-limited event reader: text nested deeper than the limit is refused with
// "recursion limit exceeded" instead of exhausting the stack, and nothing of nlohmann-json leaks out
// of this header. Copying, comparing and destroying a tree never recurse, so a tree of any depth,
// however it was built, is safe to handle.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <new>
#include <type_traits>
#include <variant>
#include <vector>

namespace qv::json {

// The error of every JSON operation: parsing, reading records and writing. A parse error carries the
// line (from 1) and column (bytes from the start of the line, the faulty byte included) of the fault;
// errors raised on an already parsed tree carry line 0.
struct Error {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // The message, followed by " at line {} column {}" when the error has a place in a text.
  std::string text() const;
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

struct ObjectAccess;

// Where the tree's containers and number texts get their memory. Outside a parse that is the heap.
// While json::parse builds a tree they come from chunks owned by that parse, carved one after another
// (a large text makes a hundred thousand small containers: from the heap, allocating and freeing them
// took most of the parse). A chunk goes back to the heap when the last block carved from it is
// freed, so a part of the tree kept after the rest is gone keeps its chunk, and a container that
// grows after the parse takes its new block from the heap. Blocks may be freed on any thread.
void* tree_allocate(std::size_t bytes);
void tree_deallocate(void* block) noexcept;

// The allocator of the tree's containers: stateless, so containers move and swap as with the
// standard allocator.
template <typename T>
struct TreeAllocator {
  using value_type = T;
  TreeAllocator() noexcept = default;
  template <typename U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(tree_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { tree_deallocate(p); }
  template <typename U>
  bool operator==(const TreeAllocator<U>&) const noexcept { return true; }
};

}  // namespace detail

using Array = std::vector<Value, detail::TreeAllocator<Value>>;
using Members = std::vector<Member, detail::TreeAllocator<Member>>;

// An object: members sorted by key in ascending byte order, one member per key. Every way of changing
// it keeps that order, so readers can rely on it.
class Object {
 public:
  // Out of line, where Member is complete (clang instantiates the vector's members eagerly).
  Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  // Sorts the members by key; of members with the same key the last one wins.
  static Object from_members(std::vector<Member> members);

  // Defined below Member: a vector of an incomplete type may be declared but not used.
  std::size_t size() const;
  bool empty() const;
  std::span<const Member> members() const;
  Members::const_iterator begin() const;
  Members::const_iterator end() const;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the value under `key`, adding the member in its sorted place when it is new.
  Value& insert_or_assign(std::string key, Value value);
  bool erase(std::string_view key);
  // Removes the member and gives its value, or none when there is no such key.
  std::optional<Value> take(std::string_view key);

  bool operator==(const Object& other) const;

 private:
  friend class Value;  // takes trees apart and copies them without recursion
  friend struct detail::ObjectAccess;  // the parser moves members it has sorted in whole
  Members members_;
};

// One JSON value. Made from C++ values with the constructors below (an integer keeps its sign as the
// kind, a double that is not finite becomes null, as a JSON number has no form for it).
class Value {
 public:
  // The text of a parsed number. Up to 23 bytes, which holds every number this program writes, sit in
  // place; a longer text lives where the tree's containers do (see detail::tree_allocate). A text in a
  // block of its own cost a fifth of the tree's memory, and an allocation and a free per number.
  class FloatText {
   public:
    FloatText() noexcept { bytes_[kInline] = 0; }
    explicit FloatText(std::string_view text);
    FloatText(const FloatText& other) : FloatText(std::string_view(other)) {}
    FloatText(FloatText&& other) noexcept {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kInline] = 0;
    }
    FloatText& operator=(const FloatText& other) {
      if (this != &other) *this = FloatText(other);
      return *this;
    }
    FloatText& operator=(FloatText&& other) noexcept {
      if (this != &other) {
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[kInline] = 0;
      }
      return *this;
    }
    ~FloatText() { release(); }

    const char* data() const noexcept {
      if (!out_of_line()) return bytes_;
      const char* p;
      std::memcpy(&p, bytes_, sizeof p);
      return p;
    }
    std::size_t size() const noexcept {
      if (!out_of_line()) return static_cast<unsigned char>(bytes_[kInline]);
      std::size_t n;
      std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
      return n;
    }
    bool empty() const noexcept { return size() == 0; }
    operator std::string_view() const noexcept { return {data(), size()}; }
    friend bool operator==(const FloatText& a, const FloatText& b) noexcept {
      return std::string_view(a) == std::string_view(b);
    }
    friend bool operator==(const FloatText& a, std::string_view b) noexcept { return std::string_view(a) == b; }

   private:
    static constexpr std::size_t kInline = 23;
    static constexpr unsigned char kOutOfLine = 0xff;  // the tag of a text in a block: pointer, then size
    bool out_of_line() const noexcept { return static_cast<unsigned char>(bytes_[kInline]) == kOutOfLine; }
    void release() noexcept;
    char bytes_[kInline + 1];  // the text, then its size as the last byte (the tag)
  };
  struct Float {
    double value = 0;
    FloatText text;  // the number as written in the parsed text; empty when made in memory
  };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  template <typename B>
    requires std::is_same_v<B, bool>
  Value(B b) noexcept : data_(std::in_place_index<1>, b) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Value(I i) noexcept {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        set_negative(static_cast<std::int64_t>(i));
        return;
      }
    }
    set_unsigned(static_cast<std::uint64_t>(i));
  }
  Value(double d);
  Value(float f) : Value(static_cast<double>(f)) {}
  Value(std::string s) noexcept : data_(std::in_place_index<5>, std::move(s)) {}
  Value(std::string_view s) : data_(std::in_place_index<5>, std::string(s)) {}
  Value(const char* s) : data_(std::in_place_index<5>, std::string(s)) {}
  Value(Array a) noexcept : data_(std::in_place_index<6>, std::move(a)) {}
  Value(Object o) noexcept : data_(std::in_place_index<7>, std::move(o)) {}
  // A floating-point number together with the text it was read from. `value` must be finite (it is
  // for every number the parser accepts); a value that is not gives null.
  static Value from_float_text(double value, std::string_view text);

  Value(const Value& other);
  Value(Value&& other) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_number() const {
    return kind() == Kind::unsigned_integer || kind() == Kind::signed_integer || kind() == Kind::floating;
  }

  // Plain accessors: none when the value has another kind.
  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_u64() const;  // an integer from 0 to 2^64-1
  std::optional<std::int64_t> as_i64() const;   // an integer that fits 64 signed bits
  std::optional<double> as_f64() const;         // any number, converted
  std::optional<std::string_view> as_string() const;

  const Float* if_float() const { return std::get_if<4>(&data_); }
  const std::string* if_string() const { return std::get_if<5>(&data_); }
  std::string* if_string() { return std::get_if<5>(&data_); }
  const Array* if_array() const { return std::get_if<6>(&data_); }
  Array* if_array() { return std::get_if<6>(&data_); }
  const Object* if_object() const { return std::get_if<7>(&data_); }
  Object* if_object() { return std::get_if<7>(&data_); }

  // The member `key` of an object; none for a missing key or a value that is not an object.
  const Value* find(std::string_view key) const;

  // Deep comparison. Numbers compare by kind and value (a float's text does not count).
  bool operator==(const Value& other) const;

 private:
  friend class Object;
  using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, Float, std::string, Array, Object>;
  // Out of line: inlined variant assignments draw false "maybe uninitialized" warnings from GCC 12.
  void set_negative(std::int64_t i) noexcept;
  void set_unsigned(std::uint64_t u) noexcept;
  void release_nested();
  void empty_below(int depth);
  Data data_;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member& other) const { return key == other.key && value == other.value; }
};

inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline std::span<const Member> Object::members() const { return members_; }
inline Members::const_iterator Object::begin() const { return members_.begin(); }
inline Members::const_iterator Object::end() const { return members_.end(); }

enum class DuplicateKeys : std::uint8_t {
  last_wins,  // a key given twice in one object keeps its last value, silently
  refuse,     // a key given twice fails the parse with "duplicate field `{}`"
};

struct ParseOptions {
  // Levels of nested arrays and objects the text may use; one more fails with "recursion limit
  // exceeded". Documents and settings files use 127.
  std::size_t max_depth = 127;
  DuplicateKeys duplicate_keys = DuplicateKeys::last_wins;
};

// Parses one JSON text: a single value with nothing but white space around it (and an optional UTF-8
// byte order mark before it, as some editors save files). Syntax errors carry the line and column of
// the fault.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});

}  // namespace qv::json
