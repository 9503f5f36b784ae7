#pragma once
// PDF objects and their compact text: null, booleans, integers, reals, names, strings, arrays,
// dictionaries (entries kept in insertion order) and references. The serialiser puts a space only
// where two tokens would otherwise merge ("/Type/Page/Parent 2 0 R"), so what it writes is what the
// post-export edits of a written file search for byte by byte.
//
// Text from documents reaches the bytes only through these functions, and none of them can put a
// line feed or the keyword "endobj" into an object's text: those are what the edits of a written file
// use to find an object's start and end, so a title or colour name must never be able to fake one.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::pdf {

// A reference to an indirect object (generation 0).
struct Ref {
  std::uint32_t num = 0;
  friend bool operator==(const Ref&, const Ref&) = default;
};

// A name, held as its raw bytes without the leading "/"; every byte outside the regular characters
// is written as #xx.
struct Name {
  std::string bytes;
  friend bool operator==(const Name&, const Name&) = default;
};

// A string, held as raw bytes; written as a literal "(...)" with escapes, or as hex "<...>".
struct String {
  std::string bytes;
  bool hex = false;
  friend bool operator==(const String&, const String&) = default;
};

class Object;

struct Array {
  std::vector<Object> items;
};

class Dict {
 public:
  // Sets a key: an existing entry keeps its place, a new one goes last.
  Dict& set(std::string_view key, Object value);
  const Object* get(std::string_view key) const;
  // The entries in order: keys()[i] holds values()[i].
  const std::vector<std::string>& keys() const { return keys_; }
  const std::vector<Object>& values() const { return values_; }
  bool empty() const { return keys_.empty(); }

 private:
  std::vector<std::string> keys_;
  std::vector<Object> values_;
};

class Object {
 public:
  using Value = std::variant<std::monostate, bool, std::int64_t, float, Name, String, Array, Dict, Ref>;

  Object() = default;
  Object(std::nullptr_t) {}
  Object(bool b) : v_(b) {}
  Object(int i) : v_(std::int64_t(i)) {}
  Object(unsigned i) : v_(std::int64_t(i)) {}
  Object(std::int64_t i) : v_(i) {}
  Object(std::uint64_t i) : v_(std::int64_t(i)) {}
  Object(float f) : v_(f) {}
  Object(Name n) : v_(std::move(n)) {}
  Object(String s) : v_(std::move(s)) {}
  Object(Array a) : v_(std::move(a)) {}
  Object(Dict d) : v_(std::move(d)) {}
  Object(Ref r) : v_(r) {}

  const Value& value() const { return v_; }

 private:
  Value v_;
};

// Short forms for building objects.
inline Name name(std::string_view bytes) { return Name{std::string(bytes)}; }
Array reals(std::initializer_list<float> values);

// A document text (UTF-8) as a PDF text string: printable ASCII as a literal string, anything else
// as UTF-16BE with its byte-order mark in hex. Malformed UTF-8 becomes U+FFFD.
String text_string(std::string_view utf8);

// Appending the compact text of a value. Each writer puts a space before its token only when the
// byte already at the end of `out` and the token's first byte would merge into one token.
void write_object(std::string& out, const Object& object);
void write_real(std::string& out, float value);
void write_int(std::string& out, std::int64_t value);
// `units` in steps of 10^-decimals (0 to 9 decimals), with no trailing zeros after the point and no
// point for a whole value: write_fixed(out, -12340, 3) appends "-12.34".
void write_fixed(std::string& out, std::int64_t units, int decimals);
// write_fixed's text without a separating space, set at `out`, which has room for kFixedRoom bytes;
// returns its end. For operands gathered in a buffer and appended at once.
inline constexpr std::size_t kFixedRoom = 24;
char* put_fixed(char* out, std::int64_t units, int decimals);
// The whole units write_fixed takes for `scaled` (a value times 10^decimals): std::round's result,
// when that is below 1e15 in magnitude (false otherwise, NaN too). Without the library call: the
// integer part by truncation and the rest compared with a half, both exact in double there.
inline bool fixed_units(double scaled, std::int64_t& units) {
  if (!(scaled < 1e15 + 1 && scaled > -1e15 - 1)) return false;
  std::int64_t whole = static_cast<std::int64_t>(scaled);
  const double rest = scaled - static_cast<double>(whole);
  if (rest >= 0.5) {
    ++whole;
  } else if (rest <= -0.5) {
    --whole;
  }
  if (!(whole < 1000000000000000 && whole > -1000000000000000)) return false;
  units = whole;
  return true;
}
void write_name(std::string& out, std::string_view bytes);
void write_string(std::string& out, const String& string);
void write_ref(std::string& out, Ref ref);

// The compact text of one value.
std::string to_text(const Object& object);

// The shortest fixed-notation text (no exponent) that reads back as the same 32-bit float; "-0"
// is written "0". Non-finite values never reach here from the writer; they are written "0".
std::string real_text(float value);

// True when text[i] is the last letter of "endobj": the one byte the escapes of document text
// write in another form, so the keyword never stands in an object's text.
constexpr bool completes_endobj(std::string_view text, std::size_t i) {
  return i >= 5 && text[i] == 'j' && text.substr(i - 5, 5) == "endob";
}

// True for the bytes PDF treats as white space or delimiters.
constexpr bool is_pdf_space(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
constexpr bool is_pdf_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}
// A byte that can stand in a name or keyword as it is (names escape every other byte, and "#").
constexpr bool is_pdf_regular(unsigned char c) {
  return c > 32 && c < 127 && !is_pdf_delimiter(c);
}

}  // namespace qv::pdf
