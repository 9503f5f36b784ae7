/*
 * Converts parsed JSON values into scalars, enumeration positions and records, and words the error
 * when a value does not fit. Record readers take a type-erased RecordShape and a void pointer,
 * match members or elements to fields, and pass each one to the table's read_field, which stores
 * it in the caller's record. Failures travel back as Error values: the innermost reader makes the
 * message, and each record reader it passes through puts a key or an index before its path. Tagged
 * forms are taken apart first, into a variant position and a view of what remains, which the
 * caller then reads. Those views point into the parsed tree, so the tree must outlive them.
 */
#include "base/json_read.hpp"

#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"

namespace qv::json {

// ---- Messages -------------------------------------------------------------------------------------

std::string describe_float(double d) {
  // NaN and the infinities leave first because to_chars spells them without an exponent, which the
  // parsing below relies on.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[48];
  // With no precision given, to_chars writes the fewest digits that read back to the same double.
  // That takes at most 24 characters, so the buffer suffices and the error code can be ignored.
  // The text is not null-terminated, hence the tests against end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  (void)ec;
  std::string digits;
  bool negative = false;
  const char* p = buf;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Splits the text into bare digits and a decimal exponent: 150 arrives as "1.5e+02" and becomes
  // digits "15" with e = 2.
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  ++p;
  const bool neg_exp = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int e = 0;
  for (; p < end; ++p) e = e * 10 + (*p - '0');
  if (neg_exp) e = -e;

  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(digits.size());
  // The first digit stands at 10^e, so a negative e needs -e - 1 zeros after the point: 1e-7 gets
  // six zeros and then "1", giving "0.0000001", while 0.5 (e = -1) gets none.
  if (e < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out += digits;
  } else if (n <= e + 1) {
    out += digits;
    out.append(static_cast<std::size_t>(e + 1 - n), '0');
    out += ".0";
  } else {
    // The point falls inside the digits, after e + 1 of them: "25" with e = 0 gives "2.5".
    out.append(digits, 0, static_cast<std::size_t>(e + 1));
    out += '.';
    out.append(digits, static_cast<std::size_t>(e + 1));
  }
  return out;
}

namespace detail {
void record_key_named_twice() { std::abort(); }

std::string record_expected(std::string_view kind, std::string_view name) {
  // Appended in place: GCC 12 at -O2 takes the concatenation of temporaries for an overflow.
  std::string out;
  out.reserve(kind.size() + 1 + name.size());
  out.append(kind).append(1, ' ').append(name);
  return out;
}

namespace {

// Whether a member's key is a field's key. Keys are short: two loads a side decide most of them,
// where a call to memcmp for every pair of equal lengths cost more than the comparison itself.
bool same_key(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  // Both sides must have equal lengths before any load, since every offset below is worked out
  // from n alone.
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  const auto word = [](const char* at, auto w) {
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  // Overlapping loads of the first and the last bytes cover every byte of the key, none past it.
  if (n >= 8 && n <= 16) return word(p, std::uint64_t{}) == word(q, std::uint64_t{}) &&
                                word(p + n - 8, std::uint64_t{}) == word(q + n - 8, std::uint64_t{});
  // For five bytes the two loads cover bytes 0 to 3 and 1 to 4.
  if (n >= 4 && n < 8) return word(p, std::uint32_t{}) == word(q, std::uint32_t{}) &&
                              word(p + n - 4, std::uint32_t{}) == word(q + n - 4, std::uint32_t{});
  // The first, middle and last bytes are the whole key at these lengths: indexes 0, 0, 0 for one
  // byte, 0, 1, 1 for two and 0, 1, 2 for three.
  if (n > 0 && n < 4) return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
  // Left here are empty keys and those over 16 bytes. Empty ones are settled first because an
  // empty view may hold a null pointer, which memcmp must not be given.
  return n == 0 || std::memcmp(p, q, n) == 0;
}

// The field of `key`, or keys.size() when the record has none.
std::size_t slot_find(const RecordShape& t, std::string_view key) {
  // The mask works only because the number of slots is a power of two. Hash, step and wrap-around
  // must stay the same as in Record's constructor, which placed the keys: with 8 slots, a key that
  // found slot 7 taken went on to slot 0.
  const std::size_t mask = t.slots.size() - 1;
  for (std::size_t at = key_slot_hash(key) & mask;; at = (at + 1) & mask) {
    const std::uint16_t f = t.slots[at];
    // A free slot proves the key absent, as its insertion would have stopped here. More than half
    // of the slots are free, so the probe always ends.
    if (f == kNoField) return t.keys.size();
    if (same_key(t.keys[f], key)) return f;
  }
}

Result<void> read_record_object(const RecordShape& t, void* record, std::span<const Member> members,
                                std::string_view skip_key, Setting s) {
  const std::size_t n = t.keys.size();
  std::bitset<RecordShape::kMostFields> seen;  // Record's static_assert keeps n within it
  // Each key is first tried as the field declared after the last one found, which it often is
  // (most fields are declared in an order their objects' sorted keys follow for a stretch), and
  // otherwise found through the slots. Searching from there along the fields, and then through the
  // keys in sorted order, cost a comparison for each field passed and each step of the search: most
  // of the time of reading a large document's records went to finding their fields.
  std::size_t next = 0;
  for (const Member& m : members) {
    // An empty skip_key means nothing is skipped, so a member whose key is the empty string is
    // still looked up.
    if (!skip_key.empty() && m.key == skip_key) continue;
    std::size_t i = next;
    // The bounds test guards the guess once the last field has been found, when next equals n.
    if (i >= n || !same_key(t.keys[i], m.key)) i = slot_find(t, m.key);
    if (i == n) continue;  // not a key of this record
    // Unknown keys leave the guess alone: with fields a, b, c and members a, x, b, the guess stays
    // at b while x is passed over.
    next = i + 1;
    // Tested before the read, so a repeated key fails without overwriting the value stored first.
    // Repeated unknown keys never get this far.
    if (seen[i]) return std::unexpected(duplicate_field(t.keys[i]));
    seen[i] = true;
    // Values go straight into the caller's record, so a failure further on leaves the fields read
    // before it changed.
    auto r = t.read_field(t.fields, i, record, m.value, s);
    if (!r) return std::unexpected(at_key(std::move(r.error()), t.keys[i]));
  }
  // Runs after the walk, so a bad or repeated member is reported ahead of a missing one. A key
  // present with null counts as seen; what null means is left to the field's reader.
  for (std::size_t i = 0; i < n; ++i) {
    if (t.presence[i] == Presence::required && !seen[i]) return std::unexpected(missing_field(t.keys[i]));
  }
  return {};
}

Result<void> read_record_array(const RecordShape& t, void* record, std::span<const Value> elements, Setting s) {
  const std::size_t n = t.keys.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i < elements.size()) {
      auto r = t.read_field(t.fields, i, record, elements[i], s);
      if (!r) return std::unexpected(at_index(std::move(r.error()), i));
    } else if (t.presence[i] == Presence::required) {
      // The length given is the position of the first required field without an element. Defaulted
      // and optional fields before it are passed over and keep what the record holds.
      return std::unexpected(invalid_length(i, with_elements(record_expected(t.kind, t.name), n)));
    }
  }
  // Surplus is tested last, so a bad element among the first n is reported instead of the excess.
  if (elements.size() > n) return std::unexpected(invalid_length(elements.size(), surplus_expected(s, n)));
  return {};
}

}  // namespace

Result<void> read_record_source(const RecordShape& shape, void* record, const json::Source& src, Setting s) {
  return src.is_object ? read_record_object(shape, record, src.members, src.skip_key, s)
                       : read_record_array(shape, record, src.elements, s);
}

Result<void> read_record_into(const RecordShape& shape, void* record, const Value& v, Setting s) {
  // The empty skip key lets every member be matched, as no tag has been taken out of this object.
  if (const Object* o = v.if_object()) return read_record_object(shape, record, o->members(), {}, s);
  if (const Array* a = v.if_array()) return read_record_array(shape, record, *a, s);
  return std::unexpected(invalid_type(v, record_expected(shape.kind, shape.name)));
}
}  // namespace detail

namespace {

std::optional<std::size_t> find_name(std::string_view name, std::span<const std::string_view> names) {
  // As a record's keys: short names of equal lengths, told apart without a call to memcmp each.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (detail::same_key(names[i], name)) return i;
  return std::nullopt;
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::null: return "null";
    case Kind::boolean: return *v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::unsigned_integer: return "integer `" + std::to_string(*v.as_u64()) + "`";
    case Kind::signed_integer: return "integer `" + std::to_string(*v.as_i64()) + "`";
    case Kind::floating: return "floating point `" + describe_float(v.if_float()->value) + "`";
    case Kind::string: return "string " + utf8::quote(*v.if_string());
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  // Reached only by a kind outside the cases above. With no default label, compilers can warn when
  // a new Kind is not handled.
  return "value";
}

std::string name_list(std::span<const std::string_view> names) {
  auto ticked = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.empty()) return "";
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += ticked(names[i]);
  }
  return out;
}

Error invalid_type(const Value& found, std::string_view expected) {
  return Error{"invalid type: " + describe(found) + ", expected " + std::string(expected)};
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error{"invalid value: " + describe(found) + ", expected " + std::string(expected)};
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error{"invalid length " + std::to_string(length) + ", expected " + std::string(expected)};
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  // name_list gives an empty text for no names, which would leave the sentence without an ending.
  if (names.empty()) return Error{"unknown variant `" + std::string(name) + "`, there are no variants"};
  return Error{"unknown variant `" + std::string(name) + "`, expected " + name_list(names)};
}

Error missing_field(std::string_view key) { return Error{"missing field `" + std::string(key) + "`"}; }

Error duplicate_field(std::string_view key) { return Error{"duplicate field `" + std::string(key) + "`"}; }

// Paths grow from the inside out: "tint" under key "fill" becomes "fill.tint", index 7 makes it
// "[7].fill.tint", and key "items" makes it "items[7].fill.tint". No dot goes before a bracket,
// nor after the last part when the path was empty.
Error at_key(Error e, std::string_view key) {
  std::string path(key);
  if (!e.path.empty() && e.path.front() != '[') path += '.';
  e.path = path + e.path;
  return e;
}

Error at_index(Error e, std::size_t index) {
  std::string path = "[" + std::to_string(index) + "]";
  if (!e.path.empty() && e.path.front() != '[') path += '.';
  e.path = path + e.path;
  return e;
}

std::string elements_in_sequence(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

std::string surplus_expected(Setting s, std::size_t n) {
  return s == Setting::buffered ? elements_in_sequence(n) : std::string(fewer_elements_in_array);
}

std::string with_elements(std::string_view kind_and_name, std::size_t n) {
  return std::string(kind_and_name) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

// ---- Scalars --------------------------------------------------------------------------------------

Result<bool> read_bool(const Value& v) {
  // The condition asks whether a boolean was found, not what it is, so false is returned as a
  // value too.
  if (auto b = v.as_bool()) return *b;
  return std::unexpected(invalid_type(v, "a boolean"));
}

Result<std::string> read_string(const Value& v) {
  if (auto* s = v.if_string()) return s->str();
  return std::unexpected(invalid_type(v, "a string"));
}

Result<double> read_f64(const Value& v) {
  if (auto d = v.as_f64()) return *d;
  return std::unexpected(invalid_type(v, "f64"));
}

Result<float> read_f32(const Value& v) {
  if (const auto f = v.if_float()) {
    // Going through the double would round twice. 1.00000005960464478 lies just above the midpoint
    // between 1 and the next float; as a double it becomes exactly that midpoint, which then ties
    // down to 1, while reading the text gives about 1.0000001.
    if (!f->text.empty()) {
      float x = 0;
      const char* first = f->text.data();
      const char* last = first + f->text.size();
      auto [p, ec] = std::from_chars(first, last, x);
      // A text outside the float range fails here and is judged by its double below: 1e39 is
      // refused, while 1e-60 is accepted and becomes zero.
      if (ec == std::errc() && p == last) return x;
    }
    // Made in memory, or out of the float range. Beyond the range a number would round to an
    // infinity, which no writer can write back: such a value is refused instead of being held.
    constexpr double overflow = 0x1.ffffffp+127;  // the largest float plus half a step: rounds up
    // Written as a negated comparison so that NaN, for which every ordering is false, is refused
    // along with the infinities.
    if (!(std::fabs(f->value) < overflow)) return std::unexpected(invalid_value(v, "f32"));
    return static_cast<float>(f->value);
  }
  // No range test is needed, since the largest 64-bit integer, about 1.8e19, is far below the
  // largest float. Low digits may still be lost: 16777217 becomes 16777216.
  if (auto u = v.as_u64()) return static_cast<float>(*u);
  if (v.kind() == Kind::signed_integer) return static_cast<float>(*v.as_i64());
  return std::unexpected(invalid_type(v, "f32"));
}

namespace detail {

std::string array_of_length(std::size_t n) { return "an array of length " + std::to_string(n); }

// Checks only that the value is an array. The array and pair codecs test the length while reading,
// so a bad element is reported before a missing or surplus one. The span is a view of the elements
// held by `v`.
Result<std::span<const Value>> fixed_elements(const Value& v, std::string_view expected) {
  if (const Array* a = v.if_array()) return std::span<const Value>(*a);
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace detail

// ---- Enumerations ---------------------------------------------------------------------------------

Result<std::size_t> read_variant(const Value& v, std::span<const std::string_view> names, Setting s) {
  if (const String* str = v.if_string()) {
    if (auto i = find_name(*str, names)) return *i;
    return std::unexpected(unknown_variant(*str, names));
  }
  if (const Object* o = v.if_object()) {
    // An empty object is refused here too, which makes taking the first member below valid.
    if (o->size() != 1) return std::unexpected(invalid_value(v, "map with a single key"));
    const Member& m = o->members()[0];
    auto i = find_name(m.key, names);
    if (!i) return std::unexpected(unknown_variant(m.key, names));
    if (m.value.is_null()) return *i;
    if (s == Setting::buffered) {
      if (const Object* inner = m.value.if_object(); inner && inner->empty()) return *i;
    }
    return std::unexpected(invalid_type(m.value, "unit"));
  }
  return std::unexpected(invalid_type(v, "string or map"));
}

Result<std::size_t> read_identifier(const Value& v, std::span<const std::string_view> names, Setting s) {
  if (const String* str = v.if_string()) {
    if (auto i = find_name(*str, names)) return *i;
    return std::unexpected(unknown_variant(*str, names));
  }
  if (s == Setting::buffered) {
    if (auto u = v.as_u64()) {
      // With three names, 0 to 2 are accepted and 3 fails with "variant index 0 <= i < 3". In the
      // direct setting a number falls through to the invalid type failure.
      if (*u < names.size()) return static_cast<std::size_t>(*u);
      return std::unexpected(invalid_value(v, "variant index 0 <= i < " + std::to_string(names.size())));
    }
  }
  return std::unexpected(invalid_type(v, "variant identifier"));
}

Result<InternalTag> read_internal_tag(const Value& v, std::string_view tag_key, std::string_view enum_name,
                                      std::span<const std::string_view> names, Setting s) {
  if (const Object* o = v.if_object()) {
    const Value* tag = o->find(tag_key);
    if (!tag) return std::unexpected(missing_field(tag_key));
    auto i = read_identifier(*tag, names, s);
    if (!i) return std::unexpected(std::move(i.error()));
    // The tag is still among the members handed on; naming it as the skip key is what keeps the
    // record reader from looking it up.
    return InternalTag{*i, Source::object(o->members(), tag_key)};
  }
  if (const Array* a = v.if_array()) {
    if (a->empty()) return std::unexpected(missing_field(tag_key));
    auto i = read_identifier(a->front(), names, s);
    if (!i) return std::unexpected(std::move(i.error()));
    // The tag's element is dropped, so lengths and error indexes of the rest count from the
    // element after it: in ["rgb", 1, 2] the value 1 is at index 0.
    return InternalTag{*i, Source::array(std::span<const Value>(*a).subspan(1))};
  }
  return std::unexpected(invalid_type(v, "internally tagged enum " + std::string(enum_name)));
}

Result<void> read_unit_variant(const Source& rest) {
  if (!rest.is_object && !rest.elements.empty()) {
    return std::unexpected(invalid_length(rest.elements.size(), elements_in_sequence(0)));
  }
  return {};
}

void write_internally_tagged(Writer& w, std::string_view tag_key, std::string_view name) {
  w.begin_object();
  w.key(tag_key);
  w.string(name);
  w.end_object();
}

namespace detail {

// Finds the variant and its content but does not read the content; read_adjacent passes it to the
// caller's reader. The content pointer leads into `v`, which must stay alive until then.
Result<AdjacentParts> split_adjacent(const Value& v, const AdjacentTagging& tagging, Setting s) {
  std::vector<std::string_view> names;
  names.reserve(tagging.variants.size());
  for (const auto& var : tagging.variants) names.push_back(var.name);
  const std::string expected = "adjacently tagged enum " + std::string(tagging.enum_name);
  auto unit_expected = [&](std::size_t i) {
    return "unit variant " + std::string(tagging.enum_name) + "::" + std::string(tagging.variants[i].identifier);
  };

  if (const Object* o = v.if_object()) {
    const Value* tag = o->find(tagging.tag_key);
    const Value* content = o->find(tagging.content_key);
    if (!tag) return std::unexpected(missing_field(tagging.tag_key));
    // The object form takes its tag through read_variant, so a one-member object naming the
    // variant is accepted as well as a string. The array form below uses read_identifier, which
    // takes no object but accepts a number when buffered.
    auto i = read_variant(*tag, names, s);
    if (!i) return std::unexpected(std::move(i.error()));
    if (tagging.variants[*i].has_data) {
      if (!content) return std::unexpected(missing_field(tagging.content_key));
      return AdjacentParts{*i, content, std::nullopt};
    }
    // A variant without data may have its content absent or null, but nothing else.
    if (content && !content->is_null()) return std::unexpected(invalid_type(*content, unit_expected(*i)));
    return AdjacentParts{*i, nullptr, std::nullopt};
  }
  if (const Array* a = v.if_array()) {
    if (a->empty()) return std::unexpected(invalid_length(0, expected));
    auto i = read_identifier((*a)[0], names, s);
    if (!i) return std::unexpected(std::move(i.error()));
    // Tested after the tag is read, so a lone unknown name is reported as an unknown variant and
    // not as a short array.
    if (a->size() < 2) return std::unexpected(invalid_length(1, expected));
    // Kept back instead of returned, so that a fault in the content is reported first. With data,
    // read_adjacent returns it once the content has been read; without data, the null test below
    // is all the content needs, so it is returned here.
    std::optional<Error> surplus;
    if (a->size() > 2) surplus = invalid_length(a->size(), surplus_expected(s, 2));
    const Value& content = (*a)[1];
    if (tagging.variants[*i].has_data) return AdjacentParts{*i, &content, std::move(surplus)};
    if (!content.is_null()) return std::unexpected(invalid_type(content, unit_expected(*i)));
    if (surplus) return std::unexpected(std::move(*surplus));
    return AdjacentParts{*i, nullptr, std::nullopt};
  }
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace detail

}  // namespace qv::json
