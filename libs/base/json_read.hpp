#pragma once
// The reader kit: turns parsed JSON values into this program's records, with the error texts every
// JSON form of the program shares, and writes those records back through `Writer`.
//
// Messages. A read fails with one of
//   "invalid type: {found}, expected {what}"      "invalid value: {found}, expected {what}"
//   "invalid length {n}, expected {what}"         "unknown variant `{name}`, expected {names}"
//   "missing field `{key}`"                       "duplicate field `{key}`"
// where {found} describes the value met ("null", "boolean `true`", "integer `7`", "floating point
// `2.5`", "string \"x\"", "sequence", "map") and {what} is an expected-text such as "struct Fill",
// "struct Fill with 5 elements", "fewer elements in array", "5 elements in sequence", "string or map",
// "map with a single key", "unit", "a string", "a boolean", "f64", "f32", "u32" or "a sequence".
//
// Two reading settings. A value is read either straight from the parsed tree (`Setting::direct`) or
// from content a tagged or flattened parent first collected whole (`Setting::buffered`). Both accept
// the same forms and give the same values, except that in the buffered setting an over-long array
// fails with "{n} elements in sequence" instead of "fewer elements in array", the one-member object
// form of an enumeration may hold an empty object instead of null, and a tag may be given as its
// variant's number.
//
// Records. A record type is described once by a table of fields (`record<T>(...)` below); the table
// gives the object form (members in ascending byte order of their keys, unknown keys skipped, required
// keys tested after the walk in declaration order), the array form (values in declaration order, short
// arrays take defaults, over-long arrays fail after the read), the wrong-type failure and the writer
// (declaration order, optional members left out when unset).
//
// To read or write a type, specialise `Codec<T>` with
//   static Result<T> read(const Value& v, Setting s);
//   static void write(Writer& w, const T& value);
// (`RecordCodec` and `EnumCodec` do it from a record table or a name table). Types that hold each other
// (a group item holding items) declare the specialisation first and define its functions out of line.
#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"

namespace qv::json {

enum class Setting : std::uint8_t { direct, buffered };

// ---- Messages -------------------------------------------------------------------------------------

// How the messages name a value that was found.
std::string describe(const Value& v);
// A floating-point number as messages show it: the shortest digits that read back, positional, with
// ".0" on whole values ("2.5", "1.0", "0.0000001").
std::string describe_float(double d);
// "`a`"; "`a` or `b`"; "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

Error invalid_type(const Value& found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error unknown_variant(std::string_view name, std::span<const std::string_view> names);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);

// The error of a member's or an element's read, seen from the value holding it: its key or position put
// before the path ("fill.tint", "items[7].fill.tint").
Error at_key(Error e, std::string_view key);
Error at_index(Error e, std::size_t index);

// Expected-texts.
inline constexpr std::string_view fewer_elements_in_array = "fewer elements in array";
// "1 element in sequence", "{n} elements in sequence".
std::string elements_in_sequence(std::size_t n);
// What an array longer than the `n` values a record or fixed array takes is refused with.
std::string surplus_expected(Setting s, std::size_t n);
// "{kind} {name} with {n} elements" ("element" for one), e.g. "struct Corner with 2 elements".
std::string with_elements(std::string_view kind_and_name, std::size_t n);

// ---- Scalars --------------------------------------------------------------------------------------

Result<bool> read_bool(const Value& v);           // "a boolean"
Result<std::string> read_string(const Value& v);  // "a string"
Result<double> read_f64(const Value& v);          // any number; "f64"
// Any number, to the nearest 32-bit value; one that would round to an infinity fails with invalid
// value. A parsed fraction is rounded once, from its text.
Result<float> read_f32(const Value& v);

template <typename I>
constexpr std::string_view integer_name() {
  static_assert(sizeof(I) == 1 || sizeof(I) == 2 || sizeof(I) == 4 || sizeof(I) == 8);
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return "i8";
    else if constexpr (sizeof(I) == 2) return "i16";
    else if constexpr (sizeof(I) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(I) == 1) return "u8";
    else if constexpr (sizeof(I) == 2) return "u16";
    else if constexpr (sizeof(I) == 4) return "u32";
    else return "u64";
  }
}

// Only a JSON integer in range: a fraction or exponent fails as invalid type even when whole, an
// integer out of range as invalid value; `name` is the expected-text ("u32", "usize", ...).
template <typename I>
Result<I> read_integer(const Value& v, std::string_view name = integer_name<I>()) {
  if (auto u = v.as_u64()) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(*u);
    return std::unexpected(invalid_value(v, name));
  }
  if (v.kind() == Kind::signed_integer) {
    if constexpr (std::is_signed_v<I>) {
      const std::int64_t i = *v.as_i64();
      if (i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(i);
    }
    return std::unexpected(invalid_value(v, name));
  }
  return std::unexpected(invalid_type(v, name));
}

// ---- Codecs ---------------------------------------------------------------------------------------

template <typename T>
struct Codec;

template <typename T>
Result<T> read(const Value& v, Setting s = Setting::direct) {
  return Codec<T>::read(v, s);
}
template <typename T>
void write(Writer& w, const T& value) {
  Codec<T>::write(w, value);
}

template <>
struct Codec<bool> {
  static Result<bool> read(const Value& v, Setting) { return read_bool(v); }
  static void write(Writer& w, bool b) { w.boolean(b); }
};
template <>
struct Codec<std::string> {
  static Result<std::string> read(const Value& v, Setting) { return read_string(v); }
  static void write(Writer& w, const std::string& s) { w.string(s); }
};
template <>
struct Codec<double> {
  static Result<double> read(const Value& v, Setting) { return read_f64(v); }
  static void write(Writer& w, double d) { w.f64(d); }
};
template <>
struct Codec<float> {
  static Result<float> read(const Value& v, Setting) { return read_f32(v); }
  static void write(Writer& w, float f) { w.f32(f); }
};
template <typename I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Codec<I> {
  static Result<I> read(const Value& v, Setting) { return read_integer<I>(v); }
  static void write(Writer& w, I i) { w.integer(i); }
};

// A list: a JSON array ("a sequence"), each element by its own codec.
template <typename T>
struct Codec<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& v, Setting s) {
    const Array* a = v.if_array();
    if (!a) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(a->size());
    for (const Value& e : *a) {
      auto r = Codec<T>::read(e, s);
      if (!r) return std::unexpected(at_index(std::move(r.error()), out.size()));
      out.push_back(std::move(*r));
    }
    return out;
  }
  static void write(Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& e : list) Codec<T>::write(w, e);
    w.end_array();
  }
};

// A value that may be null (null reads as none and none writes null).
template <typename T>
struct Codec<std::optional<T>> {
  static Result<std::optional<T>> read(const Value& v, Setting s) {
    if (v.is_null()) return std::optional<T>();
    auto r = Codec<T>::read(v, s);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
  }
  static void write(Writer& w, const std::optional<T>& o) {
    if (o) {
      Codec<T>::write(w, *o);
    } else {
      w.null();
    }
  }
};

namespace detail {
std::string array_of_length(std::size_t n);  // "an array of length {n}"
// The shared rule of fixed-size arrays: `expected` when the value is no array or too short, the
// setting's surplus text when too long (tested after the elements are read).
Result<std::span<const Value>> fixed_elements(const Value& v, std::string_view expected);
}  // namespace detail

// A fixed number of values ("an array of length N"), such as the four numbers of a crop.
template <typename T, std::size_t N>
struct Codec<std::array<T, N>> {
  static Result<std::array<T, N>> read(const Value& v, Setting s) {
    const std::string expected = detail::array_of_length(N);
    auto elements = detail::fixed_elements(v, expected);
    if (!elements) return std::unexpected(std::move(elements.error()));
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= elements->size()) return std::unexpected(invalid_length(i, expected));
      auto r = Codec<T>::read((*elements)[i], s);
      if (!r) return std::unexpected(at_index(std::move(r.error()), i));
      out[i] = std::move(*r);
    }
    if (elements->size() > N) return std::unexpected(invalid_length(elements->size(), surplus_expected(s, N)));
    return out;
  }
  static void write(Writer& w, const std::array<T, N>& a) {
    w.begin_array();
    for (const T& e : a) Codec<T>::write(w, e);
    w.end_array();
  }
};

// Two values of a pair ("a tuple of size 2").
template <typename A, typename B>
struct Codec<std::pair<A, B>> {
  static Result<std::pair<A, B>> read(const Value& v, Setting s) {
    constexpr std::string_view expected = "a tuple of size 2";
    auto elements = detail::fixed_elements(v, expected);
    if (!elements) return std::unexpected(std::move(elements.error()));
    if (elements->empty()) return std::unexpected(invalid_length(0, expected));
    auto a = Codec<A>::read((*elements)[0], s);
    if (!a) return std::unexpected(at_index(std::move(a.error()), 0));
    if (elements->size() < 2) return std::unexpected(invalid_length(1, expected));
    auto b = Codec<B>::read((*elements)[1], s);
    if (!b) return std::unexpected(at_index(std::move(b.error()), 1));
    if (elements->size() > 2) return std::unexpected(invalid_length(elements->size(), surplus_expected(s, 2)));
    return std::pair<A, B>(std::move(*a), std::move(*b));
  }
  static void write(Writer& w, const std::pair<A, B>& p) {
    w.begin_array();
    Codec<A>::write(w, p.first);
    Codec<B>::write(w, p.second);
    w.end_array();
  }
};

// Parses `text` and reads a T from it: for files read whole into one record (a book, a library).
template <typename T>
Result<T> from_text(std::string_view text, const ParseOptions& options = {}) {
  auto v = parse(text, options);
  if (!v) return std::unexpected(std::move(v.error()));
  return Codec<T>::read(*v, Setting::direct);
}

// The value of `x` as a tree: what command results and dialog values carry (Writer::tree: 32-bit
// floats widened, numbers that are not finite as null). It cannot fail: a value without a JSON form
// becomes null in its place.
template <typename T>
Value to_value(const T& x) {
  Writer w = Writer::tree();
  Codec<T>::write(w, x);
  auto v = std::move(w).finish_tree();
  return v ? std::move(*v) : Value();  // only a codec that writes an incomplete value gets here
}

// Stores the value of `x` under `key`, replacing a member already held under that key. An empty
// std::optional is stored as null (the optional codec), so this is also the writer of optional members.
template <typename T>
void write_member(Object& object, std::string key, const T& x) {
  object.insert_or_assign(std::move(key), to_value(x));
}

// A count or index held in a machine word (`std::size_t`): the integer codec's rules, worded "usize" in
// messages. For fields: `field<&Item::active_state, UsizeCodec>("activeState")`.
struct UsizeCodec {
  static Result<std::size_t> read(const Value& v, Setting) { return read_integer<std::size_t>(v, "usize"); }
  static void write(Writer& w, std::size_t n) { w.integer(n); }
};

// ---- Enumerations ---------------------------------------------------------------------------------

// Reads an enumeration without data from its names (declaration order): a string naming a variant, or
// an object with exactly one member named so whose value is null (buffered: null or an empty object).
// Gives the variant's position.
Result<std::size_t> read_variant(const Value& v, std::span<const std::string_view> names, Setting s);

// Reads a tag that names a variant where no object form is allowed: a string naming it or, in the
// buffered setting, the variant's number ("variant index 0 <= i < {n}"); else "variant identifier".
Result<std::size_t> read_identifier(const Value& v, std::span<const std::string_view> names, Setting s);

// Codec of an enumeration whose values are 0, 1, ... in the order of `Names` (a constexpr array of
// string_view with static storage).
template <typename E, const auto& Names>
struct EnumCodec {
  static Result<E> read(const Value& v, Setting s) {
    auto i = read_variant(v, std::span<const std::string_view>(Names), s);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<E>(*i);
  }
  static void write(Writer& w, E e) {
    const auto i = static_cast<std::size_t>(e);
    if (i < std::size(Names)) {
      w.string(Names[i]);
    } else {
      w.refuse("enumeration value " + std::to_string(i) + " has no name");
    }
  }
};

// ---- Records --------------------------------------------------------------------------------------

// What an absent key does, and when the writer leaves a key out.
enum class Presence : std::uint8_t {
  required,         // absent: "missing field"; always written
  defaulted,        // absent: the record keeps its default; always written (unless skipped)
  optional,         // std::optional member; null or absent: unset; written only when set
  double_optional,  // std::optional<std::optional> member; absent: unset, null: set to none
                    // (written as null), else a value
};

// The rest of a record's input: the members of an object or the elements of an array. Tagged readers
// hand over what follows the tag; `skip_key` names a member the record must not see (the tag). A
// flattened parent hands its whole object to the flattened record with `Setting::buffered`: the
// parent's own keys are unknown to that record and skipped.
struct Source {
  bool is_object = true;
  std::span<const Member> members;
  std::span<const Value> elements;
  std::string_view skip_key;

  static Source object(std::span<const Member> m, std::string_view skip = {}) { return {true, m, {}, skip}; }
  static Source array(std::span<const Value> e) { return {false, {}, e, {}}; }
};

template <typename T>
struct Field {
  std::string_view key;
  Presence presence = Presence::defaulted;
  // Converts the member's value into the record (null included: what null does is the reader's).
  Result<void> (*read)(T& record, const Value& v, Setting s) = nullptr;
  // Writes the member's value (the key is already written).
  void (*write)(Writer& w, const T& record) = nullptr;
  // Optional and double-optional members: whether the member is set. Null: always set.
  bool (*is_set)(const T& record) = nullptr;
  // A record's own skip test: true leaves the key out.
  bool (*skip)(const T& record) = nullptr;
};

namespace detail {
template <typename M>
struct member_pointer;
template <typename R, typename M>
struct member_pointer<M R::*> {
  using record = R;
  using member = M;
};
template <typename T>
struct unwrap_optional {
  using type = T;
};
template <typename T>
struct unwrap_optional<std::optional<T>> {
  using type = T;
};
}  // namespace detail

template <auto M>
using record_of = typename detail::member_pointer<decltype(M)>::record;

namespace detail {
// The readers of the fields below, given the member as a value: compiled once per record, member type
// and codec, where each field's own reader (one per member) only passes its member on.
template <typename Codec_, typename R, typename Mem>
Result<void> read_member(R& r, Mem R::*m, const Value& v, Setting s) {
  auto x = Codec_::read(v, s);
  if (!x) return std::unexpected(std::move(x.error()));
  (r.*m) = std::move(*x);
  return {};
}
template <typename Codec_, typename R, typename Mem>
Result<void> read_optional_member(R& r, Mem R::*m, const Value& v, Setting s) {
  if (v.is_null()) {
    (r.*m).reset();
    return {};
  }
  auto x = Codec_::read(v, s);
  if (!x) return std::unexpected(std::move(x.error()));
  (r.*m) = std::move(*x);
  return {};
}
template <typename Codec_, typename R, typename Mem>
Result<void> read_double_optional_member(R& r, Mem R::*m, const Value& v, Setting s) {
  if (v.is_null()) {
    (r.*m).emplace(std::nullopt);
    return {};
  }
  auto x = Codec_::read(v, s);
  if (!x) return std::unexpected(std::move(x.error()));
  (r.*m).emplace(std::move(*x));
  return {};
}

template <auto M, typename C>
constexpr Field<record_of<M>> plain_field(std::string_view key, Presence presence, bool (*skip)(const record_of<M>&)) {
  using R = record_of<M>;
  using Mem = typename member_pointer<decltype(M)>::member;
  using Codec_ = std::conditional_t<std::is_void_v<C>, Codec<Mem>, C>;
  Field<R> f;
  f.key = key;
  f.presence = presence;
  f.skip = skip;
  f.read = [](R& r, const Value& v, Setting s) -> Result<void> { return read_member<Codec_>(r, M, v, s); };
  f.write = [](Writer& w, const R& r) { Codec_::write(w, r.*M); };
  return f;
}
}  // namespace detail

// The fields of a record table, one per data member `M` (`&Fill::tint`), read and written with `C`,
// by default the codec of the member's type (for optional members: of the type inside). `skip` is the
// record's own test for leaving the key out when writing.
//
// A member that always holds a value; an absent key keeps the record's default.
template <auto M, typename C = void>
constexpr Field<record_of<M>> field(std::string_view key, bool (*skip)(const record_of<M>&) = nullptr) {
  return detail::plain_field<M, C>(key, Presence::defaulted, skip);
}

// A member without a default: an absent key fails with "missing field".
template <auto M, typename C = void>
constexpr Field<record_of<M>> required_field(std::string_view key) {
  return detail::plain_field<M, C>(key, Presence::required, nullptr);
}

// A std::optional member: null or an absent key leave it unset; written only when set.
template <auto M, typename C = void>
constexpr Field<record_of<M>> optional_field(std::string_view key, bool (*skip)(const record_of<M>&) = nullptr) {
  using R = record_of<M>;
  using Mem = typename detail::member_pointer<decltype(M)>::member;
  using Inner = typename detail::unwrap_optional<Mem>::type;
  static_assert(!std::is_same_v<Inner, Mem>, "an optional field needs a std::optional member");
  using Codec_ = std::conditional_t<std::is_void_v<C>, Codec<Inner>, C>;
  Field<R> f;
  f.key = key;
  f.presence = Presence::optional;
  f.skip = skip;
  f.is_set = [](const R& r) { return (r.*M).has_value(); };
  f.read = [](R& r, const Value& v, Setting s) -> Result<void> {
    return detail::read_optional_member<Codec_>(r, M, v, s);
  };
  f.write = [](Writer& w, const R& r) { Codec_::write(w, *(r.*M)); };
  return f;
}

// A std::optional<std::optional<X>> member: absent leaves it unset, null sets it to none (written as
// null), any other value sets it to that value.
template <auto M, typename C = void>
constexpr Field<record_of<M>> double_optional_field(std::string_view key,
                                                    bool (*skip)(const record_of<M>&) = nullptr) {
  using R = record_of<M>;
  using Mem = typename detail::member_pointer<decltype(M)>::member;
  using Inner = typename detail::unwrap_optional<Mem>::type;
  using X = typename detail::unwrap_optional<Inner>::type;
  static_assert(!std::is_same_v<Inner, Mem> && !std::is_same_v<X, Inner>,
                "a double-optional field needs a std::optional<std::optional> member");
  using Codec_ = std::conditional_t<std::is_void_v<C>, Codec<X>, C>;
  Field<R> f;
  f.key = key;
  f.presence = Presence::double_optional;
  f.skip = skip;
  f.is_set = [](const R& r) { return (r.*M).has_value(); };
  f.read = [](R& r, const Value& v, Setting s) -> Result<void> {
    return detail::read_double_optional_member<Codec_>(r, M, v, s);
  };
  f.write = [](Writer& w, const R& r) {
    if (*(r.*M)) {
      Codec_::write(w, **(r.*M));
    } else {
      w.null();
    }
  };
  return f;
}

// A skip test for `field`: leaves the member out when it is empty.
template <auto M>
bool when_empty(const typename detail::member_pointer<decltype(M)>::record& r) {
  return (r.*M).empty();
}

namespace detail {
// Reached only from a record table that names a key twice. Not constexpr, so that such a table, made
// at compile time as every table is, does not compile: reading looks a key up in two ways that must
// agree.
void record_key_named_twice();

// A key's place among a record table's slots: its length and three of its bytes, mixed. The keys of
// one record nearly all differ in those already.
constexpr std::size_t key_slot_hash(std::string_view key) noexcept {
  std::size_t h = key.size();
  if (!key.empty()) {
    h = h * 131 + static_cast<unsigned char>(key[0]);
    h = h * 131 + static_cast<unsigned char>(key[key.size() / 2]);
    h = h * 131 + static_cast<unsigned char>(key.back());
  }
  return h ^ (h >> 9);
}
constexpr std::uint16_t kNoField = 0xffff;

// What reading a record's input needs of its table whatever the record's type: its words for
// messages, its keys in declaration order, a table of slots finding a key's field (probed in turn
// from key_slot_hash, at most half of them taken), what an absent key does, and a reader of field
// `i` into the record (`fields` and `record` are the table's fields and the record, as
// the Record that passes them knows their types). Reading is done once here, in json_read.cpp, rather
// than instantiated for each of the hundred-odd record types: the table's own template is a thin
// layer over it.
struct RecordShape {
  // The most fields a record may have: the reader marks the fields it has seen in a bitset of this
  // size on the stack (the largest table of the tree has 80).
  static constexpr std::size_t kMostFields = 256;
  std::string_view name;
  std::string_view kind;
  std::span<const std::string_view> keys;
  std::span<const Presence> presence;
  std::span<const std::uint16_t> slots;
  Result<void> (*read_field)(const void* fields, std::size_t i, void* record, const Value& v, Setting s);
  const void* fields;
};
// "struct Fill"
std::string record_expected(std::string_view kind, std::string_view name);
Result<void> read_record_into(const RecordShape& shape, void* record, const Value& v, Setting s);
Result<void> read_record_source(const RecordShape& shape, void* record, const json::Source& src, Setting s);
}  // namespace detail

template <typename T, std::size_t N>
class Record {
  static_assert(N <= detail::RecordShape::kMostFields, "a record has at most RecordShape::kMostFields fields");

 public:
  // `kind` is the word before the name in messages: "struct", or "struct variant" for a record that
  // is one variant of a tagged enumeration ("struct variant Content::Group").
  constexpr Record(std::string_view name, std::array<Field<T>, N> fields, std::string_view kind = "struct")
      : name_(name), kind_(kind), fields_(fields) {
    for (std::size_t i = 0; i < N; ++i) {
      keys_[i] = fields_[i].key;
      presence_[i] = fields_[i].presence;
    }
    slots_.fill(detail::kNoField);
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t at = detail::key_slot_hash(keys_[i]) & (kSlots - 1);
      // Two equal keys hash alike, so the second meets the first on its way to a free slot.
      while (slots_[at] != detail::kNoField) {
        if (keys_[slots_[at]] == keys_[i]) detail::record_key_named_twice();
        at = (at + 1) & (kSlots - 1);
      }
      slots_[at] = static_cast<std::uint16_t>(i);
    }
  }

  std::string_view name() const { return name_; }
  const std::array<Field<T>, N>& fields() const { return fields_; }
  // "struct Fill"
  std::string expected() const { return detail::record_expected(kind_, name_); }

  // Reads an object or an array; any other value fails with invalid type, expecting "struct {name}".
  Result<T> read(const Value& v, Setting s) const {
    T record = T();  // value-initialised, also for a record holding a member with an explicit default constructor
    auto r = read_into(record, v, s);
    if (!r) return std::unexpected(std::move(r.error()));
    return record;
  }
  // The same, keeping the values `record` already holds for every absent key.
  Result<void> read_into(T& record, const Value& v, Setting s) const {
    return detail::read_record_into(shape(), &record, v, s);
  }

  Result<void> read_source(T& record, const Source& src, Setting s) const {
    return detail::read_record_source(shape(), &record, src, s);
  }

  void write(Writer& w, const T& record) const {
    w.begin_object();
    write_members(w, record);
    w.end_object();
  }
  // The members alone, into an object the caller has begun: a tagged form writes its tag beside them.
  void write_members(Writer& w, const T& record) const {
    for (const Field<T>& f : fields_) {
      if (f.is_set && !f.is_set(record)) continue;
      if (f.skip && f.skip(record)) continue;
      w.key(f.key);
      f.write(w, record);
    }
  }

 private:
  static Result<void> read_field(const void* fields, std::size_t i, void* record, const Value& v, Setting s) {
    return static_cast<const Field<T>*>(fields)[i].read(*static_cast<T*>(record), v, s);
  }
  detail::RecordShape shape() const {
    return {name_, kind_, keys_, presence_, slots_, &read_field, fields_.data()};
  }

  // More than twice as many slots as fields, a power of two.
  static constexpr std::size_t kSlots = std::bit_ceil(2 * N + 2);

  std::string_view name_;
  std::string_view kind_;
  std::array<Field<T>, N> fields_;
  std::array<std::string_view, N> keys_{};
  std::array<Presence, N> presence_{};
  std::array<std::uint16_t, kSlots> slots_{};
};

// The table of a record: record<Fill>("Fill", field<&Fill::swatch>("swatch"), ...).
template <typename T, typename... F>
constexpr Record<T, sizeof...(F)> record(std::string_view name, F... fields) {
  return Record<T, sizeof...(F)>(name, std::array<Field<T>, sizeof...(F)>{fields...});
}
template <typename T, typename... F>
constexpr Record<T, sizeof...(F)> struct_variant(std::string_view name, F... fields) {
  return Record<T, sizeof...(F)>(name, std::array<Field<T>, sizeof...(F)>{fields...}, "struct variant");
}

namespace detail {
template <typename T>
struct record_type_of;
template <typename T, std::size_t N>
struct record_type_of<Record<T, N>> {
  using type = T;
};
}  // namespace detail

// Codec of a record type from its table (a constexpr Record with static storage):
//   template <> struct json::Codec<Fill> : json::RecordCodec<fill_record> {};
template <const auto& R>
struct RecordCodec {
  using T = typename detail::record_type_of<std::remove_cvref_t<decltype(R)>>::type;
  static Result<T> read(const Value& v, Setting s) { return R.read(v, s); }
  static void write(Writer& w, const T& value) { R.write(w, value); }
};

// ---- Tagged enumerations --------------------------------------------------------------------------

// Internally tagged: one object holds the tag member and the variant's own members side by side; the
// array form puts the tag first. The variant is read from `rest`, always in the buffered setting,
// since the whole object was collected to find the tag.
struct InternalTag {
  std::size_t variant = 0;
  Source rest;
};
// `enum_name` words the wrong-type failure ("internally tagged enum Content"). Tag: a string naming a
// variant (buffered: or its number); a missing tag or an empty array: "missing field `{tag_key}`".
Result<InternalTag> read_internal_tag(const Value& v, std::string_view tag_key, std::string_view enum_name,
                                      std::span<const std::string_view> names, Setting s);
// A variant without data: object members are ignored; elements after the tag fail with
// "invalid length {n}, expected 0 elements in sequence".
Result<void> read_unit_variant(const Source& rest);

// A variant with data: what followed the tag, read as the variant's record (a `struct_variant` table,
// so that messages name it "struct variant Color::Rgb") and given as an `Out` (the tagged type).
// Always buffered, since the tag's object was collected whole to find the tag: an over-long array
// fails with "{n} elements in sequence".
template <typename Out, typename T, std::size_t N>
Result<Out> read_struct_variant(const Record<T, N>& record, const Source& rest) {
  T data{};
  auto r = record.read_source(data, rest, Setting::buffered);
  if (!r) return std::unexpected(std::move(r.error()));
  return Out(std::move(data));
}

// Writes {tag_key: name, <the variant's members>}; a variant without data passes no record.
template <typename T, std::size_t N>
void write_internally_tagged(Writer& w, std::string_view tag_key, std::string_view name, const Record<T, N>& record,
                             const T& data) {
  w.begin_object();
  w.key(tag_key);
  w.string(name);
  record.write_members(w, data);
  w.end_object();
}
void write_internally_tagged(Writer& w, std::string_view tag_key, std::string_view name);

// Adjacently tagged: an object of the tag member and, for a variant with data, one content member
// under a fixed key; or the array [tag, content].
struct AdjacentVariant {
  std::string_view name;        // the spelling in JSON ("metrics")
  std::string_view identifier;  // as messages name a variant without data ("Metrics")
  bool has_data = false;
};
struct AdjacentTagging {
  std::string_view enum_name;    // "Kerning": "adjacently tagged enum Kerning", "unit variant Kerning::Metrics"
  std::string_view tag_key;      // "kind"
  std::string_view content_key;  // "value"
  std::span<const AdjacentVariant> variants;
};

namespace detail {
struct AdjacentParts {
  std::size_t variant = 0;
  const Value* content = nullptr;      // the content of a variant with data
  std::optional<Error> after_content;  // the surplus-elements failure, reported after the content
};
Result<AdjacentParts> split_adjacent(const Value& v, const AdjacentTagging& tagging, Setting s);
}  // namespace detail

// `read_content(variant, content, setting)` reads the content of a variant with data and gives the
// value; for a variant without data it is called with a null content.
template <typename T, typename F>
Result<T> read_adjacent(const Value& v, const AdjacentTagging& tagging, Setting s, F&& read_content) {
  auto parts = detail::split_adjacent(v, tagging, s);
  if (!parts) return std::unexpected(std::move(parts.error()));
  Result<T> value = read_content(parts->variant, parts->content, s);
  if (!value) return value;
  if (parts->after_content) return std::unexpected(std::move(*parts->after_content));
  return value;
}

// Writes {tag_key: name} or {tag_key: name, content_key: <content>}; `write_content` writes the
// content value and is called only for a variant with data.
template <typename F>
void write_adjacent(Writer& w, const AdjacentTagging& tagging, std::size_t variant, F&& write_content) {
  w.begin_object();
  w.key(tagging.tag_key);
  w.string(variant < tagging.variants.size() ? tagging.variants[variant].name : std::string_view());
  if (variant < tagging.variants.size() && tagging.variants[variant].has_data) {
    w.key(tagging.content_key);
    write_content(w);
  }
  w.end_object();
}

}  // namespace qv::json
