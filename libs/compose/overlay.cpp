// Character-style overlays from a paragraph's nested and GREP styles.
#include "compose/overlay.hpp"

#include <unicode/uchar.h>

#include <optional>
#include <unordered_map>

#include "base/regex.hpp"
#include "base/utf8.hpp"
#include "compose/detail/char_kinds.hpp"

namespace qv::compose::detail {

bool is_numeric(char32_t c) {
  if (c >= '0' && c <= '9') return true;
  return c >= 0xB2 && u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_letter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(c));
}

}  // namespace qv::compose::detail

namespace qv::overlay {

namespace {

using Until = attrs::NestedUntil::Kind;
using compose::detail::is_letter;
using compose::detail::is_numeric;

// Patterns compiled on this thread, absent for a pattern that does not compile (it is never tried
// again while it stays here). Per thread, so composition on several threads takes no lock; emptied
// when full, as documents may hold any number of patterns. What a pattern matches does not depend on
// whether it was found here, so compositions are equal on every thread.
constexpr std::size_t kMaxCachedPatterns = 512;

const std::optional<regex::Pattern>& compiled(const std::string& pattern) {
  thread_local std::unordered_map<std::string, std::optional<regex::Pattern>> cache;
  if (const auto it = cache.find(pattern); it != cache.end()) return it->second;
  if (cache.size() >= kMaxCachedPatterns) cache.clear();
  std::expected<regex::Pattern, std::string> p = regex::Pattern::compile(pattern);
  return cache.emplace(pattern, p ? std::optional<regex::Pattern>(std::move(*p)) : std::nullopt).first->second;
}

// Whether the character at `at` (which reads `c`, the body ending at `end`) ends a count for `until`;
// `prev` is the character before it within the stretch, none (0 with `has_prev` false) at its start.
bool is_delimiter(const attrs::NestedUntil& until, std::string_view text, std::size_t after, std::size_t end,
                  char32_t c, bool has_prev, char32_t prev) {
  switch (until.kind) {
    case Until::sentences: {
      if (c != '!' && c != '.' && c != '?') return false;
      if (after >= end) return true;
      std::size_t p = after;
      return utf8::is_white_space(utf8::next_code_point(text, p));
    }
    case Until::words: return utf8::is_white_space(c) && has_prev && !utf8::is_white_space(prev);
    case Until::characters: return c != '\n';
    case Until::letters: return is_letter(c);
    case Until::digits: return is_numeric(c);
    case Until::tab: return c == 0x09;
    case Until::forcedLineBreak: return c == 0x2028;
    case Until::emSpace: return c == 0x2003;
    case Until::enSpace: return c == 0x2002;
    case Until::chars: {
      std::string_view set = until.chars;
      for (std::size_t i = 0; i < set.size();)
        if (utf8::next_code_point(set, i) == c) return true;
      return false;
    }
    case Until::dropcap: return false;
  }
  return false;
}

// Where the nested style that starts at `pos` ends.
std::size_t nested_end(const attrs::NestedStyle& n, std::string_view text, std::size_t pos, std::size_t end) {
  const std::uint32_t needed = std::max<std::uint32_t>(n.count, 1);
  std::uint32_t seen = 0;
  bool has_prev = false;
  char32_t prev = 0;
  for (std::size_t i = pos; i < end;) {
    const std::size_t at = i;
    const char32_t c = utf8::next_code_point(text, i);
    if (is_delimiter(n.until, text, i, end, c, has_prev, prev) && ++seen >= needed) return n.through ? i : at;
    has_prev = true;
    prev = c;
  }
  return end;
}

}  // namespace

std::vector<Overlay> overlays(std::string_view text, std::size_t para_start, std::size_t para_end,
                              std::span<const attrs::NestedStyle> nested, std::span<const attrs::GrepStyle> grep,
                              std::size_t dropcap_end) {
  std::vector<Overlay> out;
  para_end = std::min(para_end, text.size());
  if (para_start >= para_end) return out;
  std::size_t body_end = para_end;
  while (body_end > para_start && text[body_end - 1] == '\n') --body_end;

  std::size_t pos = para_start;
  for (const attrs::NestedStyle& n : nested) {
    if (pos >= body_end) break;
    std::size_t end = pos;
    if (n.until.kind == Until::dropcap) {
      if (!n.through) continue;
      end = std::min(body_end, std::max(pos, dropcap_end));
    } else {
      end = nested_end(n, text, pos, body_end);
    }
    if (end > pos && !n.style.empty()) out.push_back({pos, end, n.style});
    pos = end;
  }

  const std::string_view body = text.substr(para_start, body_end - para_start);
  const regex::Limits limits = regex::Limits::for_subject(body.size());
  for (const attrs::GrepStyle& g : grep) {
    if (g.style.empty() || g.pattern.empty()) continue;
    const std::optional<regex::Pattern> pattern = compiled(g.pattern);
    if (!pattern) continue;
    // A walk that hits a limit keeps the overlays it found; text that is not UTF-8 gets none.
    pattern->each_match(body, limits, [&](const regex::Match& m) {
      if (m.end() > m.start()) out.push_back({para_start + m.start(), para_start + m.end(), g.style});
      return true;
    });
  }
  return out;
}

}  // namespace qv::overlay
