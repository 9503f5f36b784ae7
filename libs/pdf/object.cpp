#include "pdf/object.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.hpp"

namespace qv::pdf {

Dict& Dict::set(std::string_view key, Object value) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      values_[i] = std::move(value);
      return *this;
    }
  }
  keys_.emplace_back(key);
  values_.push_back(std::move(value));
  return *this;
}

const Object* Dict::get(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &values_[i];
  }
  return nullptr;
}

Array reals(std::initializer_list<float> values) {
  Array a;
  a.items.reserve(values.size());
  for (float v : values) a.items.emplace_back(v);
  return a;
}

namespace {

// A space goes between two tokens only when both touching bytes are regular characters.
[[gnu::always_inline]] inline void separate(std::string& out, char next) {
  if (!out.empty() && is_pdf_regular(static_cast<unsigned char>(out.back())) &&
      is_pdf_regular(static_cast<unsigned char>(next))) {
    out.push_back(' ');
  }
}

constexpr char kHex[] = "0123456789ABCDEF";

bool printable_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

}  // namespace

String text_string(std::string_view utf8) {
  if (printable_ascii(utf8)) return String{std::string(utf8), false};
  std::string bytes = "\xFE\xFF";
  for (char16_t u : utf8::to_utf16(utf8)) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return String{std::move(bytes), true};
}

void write_real(std::string& out, float value) {
  separate(out, value < 0 && value != 0.0f ? '-' : '0');
  if (!std::isfinite(value) || value == 0.0f) {
    out.push_back('0');
    return;
  }
  // Whole values (a matrix's 1 and -1, most sizes) are their digits: below 2^24 every whole float is
  // exact and no fewer digits read back as it, so this is what the general path below writes, sooner.
  if (std::abs(value) < 1e6f && value == std::trunc(value)) {
    char text[16];
    char* t = text + sizeof text;
    auto whole = static_cast<std::uint32_t>(std::abs(value));
    do {
      *--t = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    if (value < 0) *--t = '-';
    out.append(t, static_cast<std::size_t>(text + sizeof text - t));
    return;
  }
  // The shortest digits that read back as the same float come from the scientific form; they are
  // then set out in fixed notation, as PDF has no exponents. (The fixed form of to_chars would give
  // every exact digit of a large value, "339999995214436424907732413799364296704" for 3.4e38.)
  // Content streams write millions of these, so the text is put together in a buffer and appended
  // once: at most a sign, 9 digits and 44 zeros after "0." (the smallest subnormal is 1e-45).
  char sci[32];
  const char* p = sci;
  const char* const end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  char text[64];
  char* t = text;
  if (*p == '-') {
    *t++ = '-';
    ++p;
  }
  char digits[16];
  int n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  ++p;  // the 'e'
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  int exponent = 0;
  for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (negative) exponent = -exponent;
  const auto put = [&t](const char* from, int count) {
    std::memcpy(t, from, static_cast<std::size_t>(count));
    t += count;
  };
  if (exponent >= n - 1) {
    put(digits, n);
    t = std::fill_n(t, exponent - (n - 1), '0');
    // Readers take a number without a period as an integer, and one past 32 bits overflows there
    // (qpdf refuses the file): a whole value that large keeps a period to stay a real.
    if (exponent >= 9) *t++ = '.';
  } else if (exponent >= 0) {
    put(digits, exponent + 1);
    *t++ = '.';
    put(digits + exponent + 1, n - (exponent + 1));
  } else {
    *t++ = '0';
    *t++ = '.';
    t = std::fill_n(t, -exponent - 1, '0');
    put(digits, n);
  }
  out.append(text, static_cast<std::size_t>(t - text));
}

std::string real_text(float value) {
  std::string out;
  write_real(out, value);
  return out;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The last `count` digits of `value` (leading zeros included) set from the right, ending before `p`,
// two at a time.
[[gnu::always_inline]] inline void digits_before(char* p, std::uint64_t value, int count) {
  for (; count >= 2; count -= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (count == 1) p[-1] = static_cast<char>('0' + value % 10);
}

// put_fixed at a fixed count of decimals, so that every division is by a constant.
template <int Decimals>
char* put_fixed_at(char* out, std::uint64_t magnitude, bool negative) {
  constexpr std::uint64_t kScale = [] {
    std::uint64_t s = 1;
    for (int k = 0; k < Decimals; ++k) s *= 10;
    return s;
  }();
  const std::uint64_t whole = magnitude / kScale;
  std::uint64_t fraction = magnitude % kScale;
  int fraction_digits = 0;
  if (fraction != 0) {
    fraction_digits = Decimals;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --fraction_digits;
    }
  }
  int whole_digits = 1;
  for (std::uint64_t w = whole; w >= 10; w /= 10) ++whole_digits;
  if (negative) *out++ = '-';
  char* const end = out + whole_digits + (fraction_digits > 0 ? 1 + fraction_digits : 0);
  if (fraction_digits > 0) {
    digits_before(end, fraction, fraction_digits);
    out[whole_digits] = '.';
  }
  digits_before(out + whole_digits, whole, whole_digits);
  return end;
}

}  // namespace

char* put_fixed(char* out, std::int64_t units, int decimals) {
  // Path coordinates and placement matrices are most of a drawing's content, millions of numbers:
  // the length is found first and the digits set from the right, two at a time.
  const std::uint64_t magnitude = units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
  const bool negative = units < 0;
  switch (std::clamp(decimals, 0, 9)) {
    case 0: return put_fixed_at<0>(out, magnitude, negative);
    case 1: return put_fixed_at<1>(out, magnitude, negative);
    case 2: return put_fixed_at<2>(out, magnitude, negative);
    case 3: return put_fixed_at<3>(out, magnitude, negative);
    case 4: return put_fixed_at<4>(out, magnitude, negative);
    case 5: return put_fixed_at<5>(out, magnitude, negative);
    case 6: return put_fixed_at<6>(out, magnitude, negative);
    case 7: return put_fixed_at<7>(out, magnitude, negative);
    case 8: return put_fixed_at<8>(out, magnitude, negative);
    default: return put_fixed_at<9>(out, magnitude, negative);
  }
}

void write_fixed(std::string& out, std::int64_t units, int decimals) {
  separate(out, units < 0 ? '-' : '0');
  char text[kFixedRoom];
  out.append(text, static_cast<std::size_t>(put_fixed(text, units, decimals) - text));
}

void write_int(std::string& out, std::int64_t value) {
  separate(out, '0');
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void write_name(std::string& out, std::string_view bytes) {
  out.push_back('/');
  for (unsigned char c : bytes) {
    if (is_pdf_regular(c) && c != '#') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

void write_string(std::string& out, const String& string) {
  if (string.hex) {
    out.push_back('<');
    for (unsigned char c : string.bytes) {
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    out.push_back('>');
    return;
  }
  out.push_back('(');
  const std::string_view s = string.bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '(': out += "\\("; continue;
      case ')': out += "\\)"; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 32 || c > 126 || completes_endobj(s, i)) {
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (c >> 6)));
      out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (c & 7)));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back(')');
}

void write_ref(std::string& out, Ref ref) {
  write_int(out, ref.num);
  out += " 0 R";
}

void write_object(std::string& out, const Object& object) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) const {
      separate(out, 'n');
      out += "null";
    }
    void operator()(bool b) const {
      separate(out, 't');
      out += b ? "true" : "false";
    }
    void operator()(std::int64_t i) const { write_int(out, i); }
    void operator()(float f) const { write_real(out, f); }
    void operator()(const Name& n) const { write_name(out, n.bytes); }
    void operator()(const String& s) const { write_string(out, s); }
    void operator()(const Array& a) const {
      out.push_back('[');
      for (const Object& o : a.items) write_object(out, o);
      out.push_back(']');
    }
    void operator()(const Dict& d) const {
      out += "<<";
      for (std::size_t i = 0; i < d.keys().size(); ++i) {
        write_name(out, d.keys()[i]);
        write_object(out, d.values()[i]);
      }
      out += ">>";
    }
    void operator()(Ref r) const { write_ref(out, r); }
  };
  std::visit(Visitor{out}, object.value());
}

std::string to_text(const Object& object) {
  std::string out;
  write_object(out, object);
  return out;
}

}  // namespace qv::pdf
