// The table of contents: the first TOC style that a story names as its own and that has a usable
// entry becomes the document's table-of-contents settings, tied to that story.
#include <string>
#include <unordered_map>

#include "base/utf8.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

// Limits act differently: extra entries and title characters are cut off, an entry with too long a
// style name is refused, and too long a separator is dropped.
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxTitle = 1024;       // characters
constexpr std::size_t kMaxStyleName = 256;    // characters
constexpr std::size_t kMaxSeparator = 64;     // characters

// "+3" reads, "-3", "3x" and 300 do not.
std::optional<std::uint8_t> small_unsigned(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + unsigned(c - '0');
    // Tested after each digit, so v never passes 2559 and a digit string of any length cannot
    // overflow it.
    if (v > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// The first `n` characters of `s` (whole UTF-8 sequences; a stray byte counts as one).
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    // A step takes one byte and the continuation bytes after it, so the cut never falls inside a
    // sequence: "éz" cut to 1 character keeps 2 bytes.
    i += 1;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(s.substr(0, i));
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string one_line(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\n' || title[i] == '\r') continue;
    if (title.substr(i, 3) == "\xE2\x80\xA9") {  // U+2029
      // With the loop's own ++i this skips all three bytes.
      i += 2;
      continue;
    }
    out += title[i];
  }
  return out;
}

}  // namespace

// Only the name can refuse an entry; other unusable values fall back or stay unset.
std::optional<TocEntry> Importer::toc_entry(const xml::El& el) const {
  const auto name = el.get("Name");
  if (!name) return std::nullopt;
  TocEntry e;
  e.style = names::style_name_in(names::kParagraphStyles, *name);
  if (e.style.empty() || char_count(e.style) > kMaxStyleName) return std::nullopt;
  const auto level = small_unsigned(utf8::trim_white_space(el.get("Level").value_or("")));
  // 12 becomes 9, but 300 is refused by small_unsigned and becomes 1, as do 0 and a missing level.
  e.level = !level || *level == 0 ? 1 : std::min<std::uint8_t>(*level, 9);
  const auto position = el.get("PageNumberPosition");
  e.page_number = position == "BeforeEntry"    ? TocPageNumber::before
                  : position == "NoPageNumber" ? TocPageNumber::none
                                               : TocPageNumber::after;
  if (const auto sep = el.get("Separator")) {
    std::string s = names::toc_separator_in(*sep);
    if (s != "\t" && char_count(s) <= kMaxSeparator) e.separator = std::move(s);
  }
  if (const auto format = el.get("FormatStyle")) {
    std::string style = para_style_ref(*format);
    // Needs e.level from above: "TOC Level 2" is left unset on a level 2 entry but kept on a level
    // 1 entry.
    if (styles.para(style) && style != "TOC Level " + std::to_string(e.level)) e.entry_style = std::move(style);
  }
  return e;
}

// Needs story_ids and styles filled beforehand. An earlier result is cleared first, so toc ends
// empty if no style qualifies.
void Importer::toc_of(std::span<const xml::El> elements) {
  toc.reset();
  // The first story naming each TOC style, found in one pass however many styles the package has.
  std::unordered_map<std::string_view, const xml::El*> story_of_style;
  for (const xml::El& s : elements) {
    if (s.local() != "Story") continue;
    // try_emplace keeps the first story. If that one has no id, the style is skipped even when a
    // later story names it too.
    if (const auto applied = s.get("AppliedTOCStyle")) story_of_style.try_emplace(*applied, &s);
  }
  for (const xml::El& el : elements) {
    if (el.local() != "TOCStyle" || el.attrs.empty()) continue;
    const auto self = el.get("Self");
    if (!self) continue;
    const auto found = story_of_style.find(*self);
    if (found == story_of_style.end()) continue;
    const xml::El* story = found->second;
    const auto story_self = story->get("Self");
    if (!story_self) continue;
    const auto id = story_ids.find(std::string(*story_self));
    if (id == story_ids.end()) continue;

    Toc t;
    for (const xml::El* entry : el.find_all("TOCStyleEntry")) {
      // The limit counts usable entries, so refused ones take no place.
      if (t.entries.size() == kMaxEntries) break;
      if (auto e = toc_entry(*entry)) t.entries.push_back(std::move(*e));
    }
    if (t.entries.empty()) continue;
    t.title = first_chars(one_line(el.get("Title").value_or("")), kMaxTitle);
    if (const auto ts = el.get("TitleStyle")) {
      std::string style = para_style_ref(*ts);
      // The default name "TOC Title" is left unset, just like an unknown style.
      if (styles.para(style) && style != "TOC Title") t.title_style = std::move(style);
    }
    t.story = id->second;
    t.page_numbers = true;
    toc = std::move(t);
    return;
  }
}

}  // namespace qv::idml
