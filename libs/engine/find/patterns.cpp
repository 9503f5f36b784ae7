// The query of a text search: its domain, the special-character codes, the compiled pattern, the
// story text a range names, and the group references of pattern-mode replacements.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/find/commands.hpp"
#include "engine/params.hpp"

namespace qv::cmd::find {
namespace {

using Code = std::pair<std::string_view, std::string_view>;

// Plain mode. "^^" comes last, so "^^p" is a caret and a paragraph end.
constexpr std::array<Code, 9> kPlainCodes{{
    {"^p", "\n"},
    {"^t", "\t"},
    {"^n", "\u2028"},
    {"^#", "\uE000"},
    {"^_", "\u2014"},
    {"^=", "\u2013"},
    {"^-", "\u00AD"},
    {"^s", "\u00A0"},
    {"^^", "^"},
}};

// Pattern mode. "~=" is an em dash like "~_": pattern mode has no code for the en dash.
constexpr std::array<Code, 14> kPatternCodes{{
    {"~b", "\n"},
    {"\\r", "\n"},
    {"~#", "\uE000"},
    {"~x", "\uE001"},
    {"~M", "\uE002"},
    {"~R", "\uE003"},
    {"~P", "\uE004"},
    {"~L", "\uE011"},
    {"~E", "\uE012"},
    {"~=", "\u2014"},
    {"~_", "\u2014"},
    {"~-", "\u00AD"},
    {"~S", "\u00A0"},
    {"~n", "\u2028"},
}};

// Scans `text` once from left to right and goes on behind each hit, so what was put in is not
// searched again in the same pass. `code` must not be empty: an empty one is found at every
// position and the loop would not advance.
std::string replace_all(std::string_view text, std::string_view code, std::string_view by) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(code, at);
    if (hit == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, hit - at));
    out.append(by);
    at = hit + code.size();
  }
}

// The text found literally: every ASCII character other than a letter or digit behind a backslash,
// which the pattern syntax always reads as that character itself.
std::string escaped(std::string_view text) {
  // Bytes from 0x80 up are copied bare, which keeps multi-byte characters whole; "a.b" becomes
  // "a\.b". Twice the length is the most this can need.
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool word = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (u < 0x80 && !word) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

Domain Domain::from_params(const json::Value& params) {
  if (!params.if_object()) return {};
  if (const std::optional<std::uint64_t> story = id_param(params, "story")) {
    return {Kind::story_id, StoryId{*story}};
  }
  // A missing scope equals neither word below and so falls through to the whole document, as does
  // an unknown one.
  const std::optional<std::string> scope = str_param(params, "scope");
  if (scope == "story") return {Kind::story, {}};
  if (scope == "selection") return {Kind::selection, {}};
  return {};
}

// Keeps `find` as it was given, before any code is translated; scope() compares it to tell whether
// the query changed. A missing text becomes an empty one here without a refusal, which is why the
// handlers call build() first.
Query Query::from_params(const json::Value& params) {
  Query q;
  q.find = str_param(params, "find").value_or("");
  q.grep = bool_param(params, "grep").value_or(false);
  q.case_sensitive = bool_param(params, "caseSensitive").value_or(false);
  q.whole_word = bool_param(params, "wholeWord").value_or(false);
  return q;
}

// Each pass sees the result of the passes before it, so the order of the tables is part of the
// behaviour. "find.change" sends its replacement through here too, so the codes work on both
// sides.
std::string metachars(std::string_view text, bool grep) {
  std::string out(text);
  if (grep) {
    for (const auto& [code, by] : kPatternCodes) out = replace_all(out, code, by);
  } else {
    for (const auto& [code, by] : kPlainCodes) out = replace_all(out, code, by);
  }
  return out;
}

EngineResult<regex::Pattern> build(const json::Value& params) {
  const std::optional<std::string> text = params.if_object() ? str_param(params, "find") : std::nullopt;
  if (!text) return std::unexpected(bad(kFind, "missing `find`"));
  if (text->empty()) return std::unexpected(bad(kFind, "empty search"));
  const Query q = Query::from_params(params);
  // Codes are translated before escaping: the other way round "^p" would become "\^p" and match a
  // caret and a "p".
  std::string pattern = q.grep ? metachars(*text, true) : escaped(metachars(*text, false));
  // The group holds alternatives together, so "cat|dog" needs a boundary at both ends of either
  // word. It does not capture, so the group numbers used by expand_groups stay as the user wrote
  // them.
  if (q.whole_word) pattern = "\\b(?:" + pattern + ")\\b";
  regex::Options options;
  options.caseless = !q.case_sensitive;
  options.multiline = true;
  std::expected<regex::Pattern, std::string> compiled = regex::Pattern::compile(pattern, options);
  if (!compiled) return std::unexpected(bad(kFind, "bad GREP: " + compiled.error()));
  return std::move(*compiled);
}

EngineResult<std::string_view> target_text(const Document& doc, StoryId id, std::size_t start, std::size_t end) {
  const Story* s = doc.story(id);
  if (!s) return std::unexpected(bad(kFind, "no such story"));
  const std::string_view text = s->text;
  // Both ends on a character boundary within the text.
  if (!(start <= end && story::snap(text, start) == start && story::snap(text, end) == end)) {
    return std::unexpected(bad(kFind, "invalid selection bounds or UTF-8 boundary"));
  }
  // A view into the story's own text, to be used only until that text changes. Offsets in it count
  // from `start`, so callers add it back: a match at 3 in a range starting at 10 lies at 13.
  return text.substr(start, end - start);
}

// `subject` must be the text the match was made in, as the group offsets index into it.
std::string expand_groups(std::string_view replacement, const regex::Pattern& pattern, const regex::Match& match,
                          std::string_view subject) {
  std::string out;
  out.reserve(replacement.size());
  const auto group = [&](std::string_view name) {
    std::optional<std::uint32_t> n;
    // A name made of digits alone is a group number; nine digits at most always fit 32 bits.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
      // A number too long for any group names none.
      if (name.size() <= 9) n = static_cast<std::uint32_t>(std::stoul(std::string(name)));
    } else {
      n = pattern.group_number(name);
    }
    if (!n || *n >= match.groups.size()) return;
    const auto [s, e] = match.groups[*n];
    // A group that took no part has npos as its start; the other two tests keep substr within the
    // subject.
    if (s == regex::Match::npos || s > e || e > subject.size()) return;
    out.append(subject.substr(s, e - s));
  };
  for (std::size_t i = 0; i < replacement.size();) {
    if (replacement[i] != '$' || i + 1 == replacement.size()) {
      out.push_back(replacement[i++]);
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out.push_back('$');
      i += 2;
    } else if (next == '{') {
      const std::size_t close = replacement.find('}', i + 2);
      const std::string_view name =
          close == std::string_view::npos ? std::string_view() : replacement.substr(i + 2, close - i - 2);
      // When the name is not valid only the "$" is copied and reading goes on at the brace, so
      // with "x" in group 1 "${$1}" gives "${x}".
      const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), name_char);
      if (!valid) {
        out.push_back(replacement[i++]);
        continue;
      }
      group(name);
      i = close + 1;
    } else if (name_char(next)) {
      // The run is taken as long as it goes: "$1st" asks for a group named "1st", while "${1}st"
      // gives group 1 followed by "st".
      std::size_t j = i + 1;
      while (j < replacement.size() && name_char(replacement[j])) ++j;
      group(replacement.substr(i + 1, j - i - 1));
      i = j;
    } else {
      out.push_back(replacement[i++]);
    }
  }
  return out;
}

}  // namespace qv::cmd::find
