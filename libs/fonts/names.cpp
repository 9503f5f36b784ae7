/*
 * Turns family and style names into structured values and back, working on text alone and keeping
 * no state between calls. A style is divided at its first "{": base_style keeps what stands before
 * it, and style_variations reads what follows. The trait words come from the first half,
 * lower-cased and split by words_of, then matched against one weight table. tag_from_text and
 * tag_text convert axis tags in opposite directions, and variation_text writes coordinates in the
 * form style_variations reads. Malformed text gives none, an empty result or default traits, not
 * an error.
 */
#include "fonts/names.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace qv::fonts {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_' || c == '\t'; }

// The lower-cased words of a style name (its base part), split at spaces, hyphens and underscores.
std::vector<std::string> words_of(std::string_view style) {
  const std::string lower = ascii::to_lower(base_style(style));
  std::vector<std::string> words;
  std::string word;
  for (const char c : lower) {
    if (is_separator(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is gathered.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Weight words, longest spellings first so that "extrabold" is not read as "bold". Each is matched
// against the style with its separators removed ("Extra Light" and "ExtraLight" alike).
constexpr std::array<std::pair<std::string_view, float>, 17> kWeightWords{{
    {"extralight", 200}, {"ultralight", 200}, {"extrabold", 800}, {"ultrabold", 800},
    {"semibold", 600},   {"demibold", 600},   {"extrablack", 900}, {"ultrablack", 900},
    {"hairline", 100},   {"thin", 100},       {"light", 300},      {"medium", 500},
    {"demi", 600},       {"black", 900},      {"heavy", 900},      {"bold", 700},
    {"book", 400},
}};

bool ends_with(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a tail longer than the text.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::string> without_format_suffix(std::string_view name) {
  if (name.empty() || name.back() != ')') return std::nullopt;
  const std::size_t open = name.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  // The last character is ")", so "(" lies before it and the length cannot wrap: "Minion Pro
  // (OTF)" has 16 characters with "(" at 11, leaving 3 for the tag.
  const std::string_view tag = name.substr(open + 1, name.size() - open - 2);
  static constexpr std::array<std::string_view, 5> kTags{"otf", "tt", "ttf", "ttc", "t1"};
  bool known = false;
  for (const std::string_view t : kTags) known = known || ascii::equals_ignore_case(tag, t);
  if (!known) return std::nullopt;
  std::size_t end = open;
  while (end > 0 && is_space(name[end - 1])) --end;
  // A name that is nothing but a tag, such as "(OTF)", gives an empty string, not none.
  return std::string(name.substr(0, end));
}

std::string base_style(std::string_view style) {
  const std::size_t brace = style.find('{');
  return std::string(utf8::trim_white_space(style.substr(0, brace)));
}

std::string tag_text(std::uint32_t tag) {
  std::string out(4, ' ');
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = char((tag >> (24 - 8 * i)) & 0xFF);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<std::uint32_t> tag_from_text(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint32_t tag = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Short tags are padded on the right, so "wg" becomes 0x77672020; tag_text drops that padding
    // again.
    const char c = i < text.size() ? text[i] : ' ';
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    tag = (tag << 8) | std::uint8_t(c);
  }
  return tag;
}

std::vector<VariationCoord> style_variations(std::string_view style) {
  std::vector<VariationCoord> coords;
  const std::size_t open = style.find('{');
  if (open == std::string_view::npos) return coords;
  std::string_view body = style.substr(open + 1);
  // A missing "}" is accepted: the entries then run to the end of the style.
  if (const std::size_t close = body.find('}'); close != std::string_view::npos) body = body.substr(0, close);
  while (!body.empty()) {
    const std::size_t comma = body.find(',');
    const std::string_view entry = body.substr(0, comma);
    // The body advances before any entry is rejected, so each "continue" below still makes
    // progress and the loop ends.
    body = comma == std::string_view::npos ? std::string_view{} : body.substr(comma + 1);
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    const auto tag = tag_from_text(utf8::trim_white_space(entry.substr(0, colon)));
    const std::string_view number = utf8::trim_white_space(entry.substr(colon + 1));
    float value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must be used up entirely, so "650x" is dropped; from_chars also accepts "inf" and
    // "nan", which the finite test refuses.
    if (!tag || ec != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) continue;
    // The replaced entry loses its place too: "{wght:400,wdth:80,wght:650}" gives wdth 80, then
    // wght 650.
    std::erase_if(coords, [&](const VariationCoord& c) { return c.tag == *tag; });
    coords.push_back({*tag, value});
  }
  return coords;
}

std::string variation_text(const std::vector<VariationCoord>& coords) {
  if (coords.empty()) return {};
  std::string out = "{";
  for (std::size_t i = 0; i < coords.size(); ++i) {
    if (i > 0) out += ',';
    out += tag_text(coords[i].tag);
    out += ':';
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, coords[i].value);
    out.append(buf, ec == std::errc{} ? end : buf);
  }
  out += '}';
  return out;
}

Traits traits_from_style_name(std::string_view style) {
  const std::vector<std::string> words = words_of(style);
  std::string joined;
  for (const std::string& w : words) joined += w;

  Traits t;
  for (const auto& [word, weight] : kWeightWords) {
    // The first table entry found wins, not the first word in the name: "Bold Medium" gives 500
    // because "medium" precedes "bold" in the table.
    if (joined.find(word) != std::string::npos) {
      t.weight = weight;
      break;
    }
  }
  for (const std::string& w : words) {
    // Italic marks are sought word by word, since a bare "it" inside the joined text could belong
    // to any word.
    if (w.find("italic") != std::string::npos || w.find("oblique") != std::string::npos || w == "it") {
      t.italic = true;
    } else if (ends_with(w, "it")) {
      // "BoldIt", "SemiboldIt": a weight word followed by the short italic mark.
      const std::string_view stem = std::string_view(w).substr(0, w.size() - 2);
      for (const auto& entry : kWeightWords) t.italic = t.italic || stem == entry.first;
      // "regular" is not in the weight table, so "RegularIt" needs its own test; a word like
      // "Split" leaves the stem "spl" and stays upright.
      t.italic = t.italic || stem == "regular";
    }
  }
  return t;
}

int width_word_count(std::string_view style) {
  static constexpr std::array<std::string_view, 6> kWidthWords{"condensed", "compressed", "narrow",
                                                              "extended",  "expanded",   "wide"};
  const std::string lower = ascii::to_lower(style);
  int count = 0;
  for (const std::string_view w : kWidthWords) {
    // Matches count inside longer words and repeats add up: "SemiCondensed" gives 1, "Condensed
    // Narrow" gives 2.
    for (std::size_t at = lower.find(w); at != std::string::npos; at = lower.find(w, at + w.size())) ++count;
  }
  return count;
}

}  // namespace qv::fonts
