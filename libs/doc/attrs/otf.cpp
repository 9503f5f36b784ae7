/*
 * Answers questions about a feature list and edits it in place, treating the strings themselves as
 * the only state. Editors first erase the entries they own and then append new ones, so repeating
 * a call gives the same list and unrelated entries keep their relative order.
 */
#include "doc/attrs/otf.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qv::otf {

namespace {

bool on_by_default(std::string_view tag) { return tag == "calt" || tag == "locl" || tag == "mark"; }

bool holds(std::span<const std::string> list, std::string_view entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// The size test comes first, so `front` is not called on an empty entry.
bool is_off_entry(std::string_view entry, std::string_view tag) {
  return entry.size() == tag.size() + 1 && entry.front() == '-' && entry.substr(1) == tag;
}

bool is_figure_tag(std::string_view e) { return e == "tnum" || e == "pnum" || e == "lnum" || e == "onum"; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_on(std::span<const std::string> list, std::string_view tag) {
  if (on_by_default(tag)) {
    // For these tags a single off entry decides, wherever it stands and even if the plain tag is
    // listed too.
    return std::none_of(list.begin(), list.end(), [&](const std::string& e) { return is_off_entry(e, tag); });
  }
  return holds(list, tag);
}

void set(std::vector<std::string>& list, std::string_view tag, bool on) {
  std::erase_if(list, [&](const std::string& e) { return e == tag || is_off_entry(e, tag); });
  if (on_by_default(tag)) {
    // Turning "calt" on leaves no entry, and turning "liga" off leaves none either, as both are
    // then at their default.
    if (!on) list.push_back("-" + std::string(tag));
  } else if (on) {
    list.emplace_back(tag);
  }
}

std::string_view figures(std::span<const std::string> list) {
  for (const FigureStyle& style : FIGURE_STYLES) {
    // The empty-tag test skips the default row. With "tnum", "pnum" and "lnum" all listed, table
    // order decides: tabularLining.
    if (!style.features[0].empty() && holds(list, style.features[0]) && holds(list, style.features[1])) {
      return style.key;
    }
  }
  return "default";
}

bool set_figures(std::vector<std::string>& list, std::string_view key) {
  auto style = std::find_if(FIGURE_STYLES.begin(), FIGURE_STYLES.end(),
                            [&](const FigureStyle& s) { return s.key == key; });
  // The key is checked before anything is erased, so an unknown one leaves the list intact.
  if (style == FIGURE_STYLES.end()) return false;
  std::erase_if(list, [](const std::string& e) { return is_figure_tag(e); });
  for (std::string_view f : style->features)
    if (!f.empty()) list.emplace_back(f);
  return true;
}

std::uint32_t stylistic_sets(std::span<const std::string> list) {
  std::uint32_t mask = 0;
  for (std::string_view e : list) {
    if (!e.starts_with("ss")) continue;
    std::string_view rest = e.substr(2);
    if (rest.starts_with('+')) rest.remove_prefix(1);
    // Requiring digits only leaves overflow as the one way the parse below can fail.
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), is_digit)) continue;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (ec != std::errc() || end != rest.data() + rest.size()) continue;  // beyond 32 bits
    // The range check also keeps the shift valid: 0 would wrap to a huge shift count.
    if (n >= 1 && n <= 20) mask |= std::uint32_t{1} << (n - 1);
  }
  return mask;
}

void set_stylistic_sets(std::vector<std::string>& list, std::uint32_t mask) {
  std::erase_if(list, [](const std::string& e) {
    return e.size() == 4 && e.starts_with("ss") &&
           ((is_digit(e[2]) && is_digit(e[3])) || (e[2] == '+' && is_digit(e[3])));
  });
  for (unsigned n = 1; n <= 20; ++n) {
    if (mask & (std::uint32_t{1} << (n - 1))) {
      // The array has no terminating null, so its size is passed. Mask 0x401 appends "ss01" and
      // "ss11".
      const char tag[] = {'s', 's', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
      list.emplace_back(tag, sizeof tag);
    }
  }
}

}  // namespace qv::otf
