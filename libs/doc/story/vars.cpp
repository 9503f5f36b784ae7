#include "doc/story/vars.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "base/utf8.hpp"

namespace qv::vars {
namespace {

constexpr std::string_view kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `value` (not negative) in decimal, zero-padded to `width` digits.
void append_number(std::string& out, std::int64_t value, std::size_t width) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (width > n) out.append(width - n, '0');
  while (n > 0) out.push_back(digits[--n]);
}

// The calendar fields of one instant.
struct Fields {
  std::int64_t year = 1970;
  unsigned month = 1;    // 1-12
  unsigned day = 1;      // 1-31
  unsigned weekday = 4;  // 0 Sunday
  unsigned hour = 0, minute = 0, second = 0;
};

Fields fields_of(std::int64_t seconds) {
  using namespace std::chrono;
  // year_month_day holds years -32767 to 32767 only; outside them its fields are unspecified.
  constexpr std::int64_t kDay = 86400;
  constexpr std::int64_t first = static_cast<std::int64_t>(sys_days{year{-32767} / January / 1}.time_since_epoch().count()) * kDay;
  constexpr std::int64_t last =
      static_cast<std::int64_t>(sys_days{year{32767} / December / 31}.time_since_epoch().count()) * kDay + kDay - 1;
  const std::int64_t s = std::clamp(seconds, first, last);
  const sys_seconds t{std::chrono::seconds{s}};
  const sys_days date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss<std::chrono::seconds> time{t - date};
  Fields f;
  f.year = static_cast<int>(ymd.year());
  f.month = static_cast<unsigned>(ymd.month());
  f.day = static_cast<unsigned>(ymd.day());
  f.weekday = weekday{date}.c_encoding();
  f.hour = static_cast<unsigned>(time.hours().count());
  f.minute = static_cast<unsigned>(time.minutes().count());
  f.second = static_cast<unsigned>(time.seconds().count());
  return f;
}

// One run of `count` letters `letter`.
void append_token(std::string& out, char letter, std::size_t count, const Fields& f) {
  switch (letter) {
    case 'y':
      if (count == 2) {
        append_number(out, ((f.year % 100) + 100) % 100, 2);
      } else {
        if (f.year < 0) out.push_back('-');
        append_number(out, f.year < 0 ? -f.year : f.year, count);
      }
      return;
    case 'M':
      if (count >= 4) {
        out += kMonths[f.month - 1];
      } else if (count == 3) {
        out += kMonths[f.month - 1].substr(0, 3);
      } else {
        append_number(out, f.month, count);
      }
      return;
    case 'd':
      append_number(out, f.day, count);
      return;
    case 'E':
      out += count >= 4 ? kDays[f.weekday] : kDays[f.weekday].substr(0, 3);
      return;
    case 'H':
      append_number(out, f.hour, count);
      return;
    case 'h':
      append_number(out, f.hour % 12 == 0 ? 12 : f.hour % 12, count);
      return;
    case 'm':
      append_number(out, f.minute, count);
      return;
    case 's':
      append_number(out, f.second, count);
      return;
    case 'a':
      out += f.hour < 12 ? "AM" : "PM";
      return;
    default:
      out.append(count, letter);
      return;
  }
}

}  // namespace

std::string format_date(std::int64_t seconds, std::string_view pattern) {
  const Fields f = fields_of(seconds);
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out.push_back('\'');
        i += 2;
        continue;
      }
      // Quoted text up to the closing quote (to the end when there is none).
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(pattern[i++]);
      }
      continue;
    }
    if (!is_ascii_letter(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    append_token(out, c, run, f);
    i += run;
  }
  return out;
}

std::string inline_text(std::string_view value) {
  std::string out;
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(value, pos);
    if (c == U'\n' || c == 0x2028) out += ' ';
    else if (c < 0xE000 || c > 0xE1FF) out.append(value.substr(at, pos - at));
  }
  return out;
}

}  // namespace qv::vars
