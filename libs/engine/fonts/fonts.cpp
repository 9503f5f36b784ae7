// "font.list" and "font.replace": the fonts a document's text is set in, and one of them replaced.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/fonts/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/names.hpp"

namespace qv::cmd::font {
namespace {

using Usage = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// Which entry of a composite font sets each character: the last entry whose characters hold it, else
// the first entry without characters. Built once per composite font and call, so a long text asks
// a table, not every entry's characters, for each of its characters.
struct CompositeChars {
  // Indexes into the font's entries, keyed by code point and not by byte.
  std::unordered_map<char32_t, std::size_t> entry_of;
  // Stays empty when every entry lists characters; a character no entry lists is then counted for
  // no font.
  std::optional<std::size_t> base;
};

// Entries "", "abc" and "b" give a and c to entry 1, b to entry 2 and every other character to
// entry 0. A second entry without characters changes nothing, since the first one found is kept.
CompositeChars composite_chars(const attrs::CompositeFont& font) {
  CompositeChars out;
  for (std::size_t i = 0; i < font.entries.size(); ++i) {
    const std::string& chars = font.entries[i].characters;
    if (chars.empty()) {
      if (!out.base) out.base = i;
      continue;
    }
    // next_code_point moves `at` forward itself, so the loop has no step of its own. Plain
    // assignment lets a later entry take a character over from an earlier one.
    for (std::size_t at = 0; at < chars.size();) out.entry_of[utf8::next_code_point(chars, at)] = i;
  }
  return out;
}

// The usage of every text of a document: its stories' own, their cells' and their footnotes'.
class UsageCounter {
 public:
  // Both members are references, so the document must outlive the counter and keep its styles
  // unchanged while it counts.
  explicit UsageCounter(const Document& doc) : doc_(doc), styles_(doc.styles_or_default()) {}

  // Walks paragraphs and runs side by side, both in text order. Each run is clipped to the
  // paragraph, because the same run can resolve to different fonts under different paragraph
  // styles.
  void text(const Story& story) {
    const std::string_view t = story.text;
    const std::vector<TextRange> paras = story.para_ranges();
    std::vector<RunSpan> runs;
    for (const RunSpan& r : story.runs()) runs.push_back(r);
    // Moves past a run only once the run ends at or before a paragraph's start. A run over bytes 0
    // to 12 is therefore still there for a second paragraph that starts at 6.
    std::size_t first_run = 0;
    for (std::size_t p = 0; p < paras.size(); ++p) {
      const TextRange& para = paras[p];
      // Refers to the cached last_base_, which the next call with another format overwrites; it is
      // used only within this paragraph.
      const attrs::CharProps& base = base_of(story.para_format(p));
      while (first_run < runs.size() && runs[first_run].end <= para.start) ++first_run;
      if (para.start == para.end) {
        // An empty paragraph records the font of the run at its start, with no characters.
        const CharFormat& run = story.insertion_format(para.start);
        const auto [family, style] = font_of(base, run);
        // Adding 0 creates the row when it is new and leaves an existing count alone. A composite
        // font is skipped, as there is no character to choose an entry by.
        if (!composite(family)) usage_[{family, style}] += 0;
        continue;
      }
      for (std::size_t r = first_run; r < runs.size() && runs[r].start < para.end; ++r) {
        // A run over bytes 3 to 10 in a paragraph over 5 to 8 gives 5 to 8. Bytes outside the
        // paragraph ranges are never counted.
        const std::size_t a = std::max(runs[r].start, para.start), b = std::min(runs[r].end, para.end);
        if (a >= b) continue;
        const auto [family, style] = font_of(base, *runs[r].format);
        const std::string_view part = t.substr(a, b - a);
        if (const attrs::CompositeFont* font = composite(family)) {
          const CompositeChars& chars = chars_of(*font);
          for (std::size_t at = 0; at < part.size();) {
            const char32_t c = utf8::next_code_point(part, at);
            const auto it = chars.entry_of.find(c);
            // Falls back to the base entry, which may itself be empty.
            const std::optional<std::size_t> entry = it != chars.entry_of.end() ? std::optional(it->second) : chars.base;
            if (entry) ++usage_[{font->entries[*entry].family, font->entries[*entry].style}];
          }
        } else {
          // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: a two-byte "é"
          // adds 1.
          usage_[{family, style}] += static_cast<std::uint64_t>(
              std::count_if(part.begin(), part.end(), [](char c) { return !story::is_continuation(c); }));
        }
      }
    }
  }

  void story_and_parts(const Story& story) {
    text(story);
    for (const auto& [key, table] : story.tables) {
      if (!table) continue;
      for (const Cell& cell : table->cells) text(cell.text);
    }
    for (const Shared<Footnote>& note : story.notes) {
      if (note) text(note->text);
    }
  }

  // Empties the counter, so it is called once, after the last story.
  Usage take() { return std::move(usage_); }

 private:
  // The paragraph's base character values; paragraphs of one format in a row resolve once.
  const attrs::CharProps& base_of(const ParaFormat& format) {
    // A cache of one entry: the styles are resolved again only when the format differs from the
    // previous paragraph's.
    if (!last_para_ || !(*last_para_ == format)) {
      last_para_ = format;
      last_base_ = styles_.resolve_para(format.style, format.para, format.chars).chars;
      // The run cache is keyed by the run's format alone, so it must go whenever the base changes.
      // Otherwise a run without a font of its own would keep the font of the previous paragraph's
      // style.
      last_run_.reset();
    }
    return last_base_;
  }

  // `base` must be what base_of returned last, because a cache hit does not look at it. The result
  // is a copy, so the caller's names survive the next change of the cache.
  std::pair<std::string, std::string> font_of(const attrs::CharProps& base, const CharFormat& run) {
    if (!last_run_ || !(last_run_->first == run)) {
      const attrs::CharProps props = styles_.resolve_char(base, run.style, run.over);
      last_run_ = std::pair(run, std::pair(props.font_family, props.font_style));
    }
    return last_run_->second;
  }

  // The composite font a family names, after every leading "CompositeFont/".
  const attrs::CompositeFont* composite(std::string_view family) const {
    while (family.starts_with("CompositeFont/")) family.remove_prefix(14);
    // The first composite font with the name wins, and names are compared byte for byte. The
    // pointer returned goes into the styles' own list.
    const auto& fonts = styles_.composite_fonts;
    const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const attrs::CompositeFont& f) { return f.name == family; });
    return it == fonts.end() ? nullptr : &*it;
  }

  // Keyed by the address of the font in the styles, which holds as long as they are not edited.
  // References into an unordered_map stay valid when other fonts are added.
  const CompositeChars& chars_of(const attrs::CompositeFont& font) {
    auto it = composites_.find(&font);
    if (it == composites_.end()) it = composites_.emplace(&font, composite_chars(font)).first;
    return it->second;
  }

  const Document& doc_;
  const styles::Styles& styles_;
  Usage usage_;
  std::optional<ParaFormat> last_para_;
  attrs::CharProps last_base_;
  // The last run format with its resolved family and style; valid only for the current last_base_.
  std::optional<std::pair<CharFormat, std::pair<std::string, std::string>>> last_run_;
  std::unordered_map<const attrs::CompositeFont*, CompositeChars> composites_;
};

// Only ASCII letters fold; other characters must be equal.
bool same_name(std::string_view a, std::string_view b) { return ascii::equals_ignore_case(a, b); }

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  UsageCounter counter(doc);
  for (const auto& [id, story] : doc.stories) {
    if (story) counter.story_and_parts(*story);
  }
  // The map is ordered by family, then style, and that is the order the rows are built in.
  const Usage usage = counter.take();

  const fonts::ScopedFonts fonts = session.fonts().scoped(doc.font_scope);
  struct Row {
    bool missing_any;
    json::Value value;
  };
  std::vector<Row> rows;
  // One lookup per family, shared by its styles. An empty optional records that the database lacks
  // the family, which is different from a family with an empty list of styles.
  std::unordered_map<std::string, std::optional<std::vector<fonts::StyleInfo>>> families;
  for (const auto& [font, characters] : usage) {
    const auto& [family, style] = font;
    auto it = families.find(family);
    if (it == families.end()) {
      const std::optional<std::string> bare = fonts::without_format_suffix(family);
      // A family also counts as present when its name is found only after its format suffix is
      // taken off.
      const bool exists = fonts.has_exact_family(family) || (bare && fonts.has_exact_family(*bare));
      it = families.emplace(family, exists ? std::optional(fonts.style_traits(family)) : std::nullopt).first;
    }
    json::Object o;
    o.insert_or_assign("characters", json::Value(characters));
    o.insert_or_assign("family", json::Value(family));
    o.insert_or_assign("style", json::Value(style));
    const bool missing = !it->second;
    // Stays false when the family itself is missing, so a row never has both flags set.
    bool style_missing = false;
    if (missing) {
      o.insert_or_assign("source", json::Value());
    } else {
      // Ignores case although usage groups byte for byte: "Bold" and "bold" make two rows, and one
      // database style satisfies both.
      style_missing = std::none_of(it->second->begin(), it->second->end(),
                                   [&](const fonts::StyleInfo& s) { return same_name(s.style, style); });
      // Asked only for a family the database has, and also when the style is the part that is
      // missing.
      o.insert_or_assign("source", json::Value(fonts::source_label(fonts.face(family, style)->source().kind)));
    }
    o.insert_or_assign("missing", json::Value(missing));
    o.insert_or_assign("styleMissing", json::Value(style_missing));
    rows.push_back({missing || style_missing, json::Value(std::move(o))});
  }
  // Stable, so both groups keep their order: with B and D missing, A, B, C, D becomes B, D, A, C.
  std::stable_partition(rows.begin(), rows.end(), [](const Row& r) { return r.missing_any; });
  json::Array out;
  for (Row& r : rows) out.push_back(std::move(r.value));
  return json::Value(std::move(out));
}

// Looks only at what the set itself names. A run that inherits its font does not match, and with
// `style` given, neither does a set that names the family alone.
bool FontSwap::matches(const attrs::CharAttrs& attrs) const {
  const std::optional<std::string>& f = attrs->font_family;
  if (!f || !same_name(*f, family)) return false;
  if (!style) return true;
  const std::optional<std::string>& s = attrs->font_style;
  return s && same_name(*s, *style);
}

// Without to_style the set keeps the style it had. The set is opened for editing only after it
// matched.
bool FontSwap::apply(attrs::CharAttrs& attrs) const {
  if (!matches(attrs)) return false;
  attrs::CharAttrFields& f = attrs.edit();
  f.font_family = to_family;
  if (to_style) f.font_style = *to_style;
  return true;
}

namespace {

// One text's runs and paragraph attributes swapped; the number changed.
std::uint64_t swap_text(Story& story, const FontSwap& swap) {
  std::uint64_t changed = 0;
  // apply returns a bool, so each changed run adds 1.
  for (CharRun& run : story.chars) changed += swap.apply(run.over);
  // What a paragraph sets for all its characters is a use of the font too: left alone, the font
  // would stay in the text after its replacement and still be listed as missing.
  for (ParaFormat& para : story.paras) changed += swap.apply(para.chars);
  // Runs that differed only in font can be equal after the swap, so the story is normalized once
  // both loops are done. A story without a change keeps its revision.
  if (changed) {
    story.normalize();
    story.rev = detail::saturating_inc(story.rev);
  }
  return changed;
}

// Tests the same two places swap_text writes, without changing anything. The two must stay in
// step, or a use would be passed over.
bool text_uses(const Story& story, const FontSwap& swap) {
  return std::any_of(story.chars.begin(), story.chars.end(), [&](const CharRun& r) { return swap.matches(r.over); }) ||
         std::any_of(story.paras.begin(), story.paras.end(), [&](const ParaFormat& p) { return swap.matches(p.chars); });
}

bool story_uses(const Story& story, const FontSwap& swap) {
  if (text_uses(story, swap)) return true;
  for (const auto& [key, table] : story.tables) {
    if (table && std::any_of(table->cells.begin(), table->cells.end(), [&](const Cell& c) { return text_uses(c.text, swap); })) {
      return true;
    }
  }
  return std::any_of(story.notes.begin(), story.notes.end(),
                     [&](const Shared<Footnote>& n) { return n && text_uses(n->text, swap); });
}

// An entry holds its family and style as plain strings, so there is no unset case as in
// FontSwap::matches.
bool entry_matches(const attrs::CompositeFontEntry& e, const FontSwap& swap) {
  return same_name(e.family, swap.family) && (!swap.style || same_name(e.style, *swap.style));
}

bool styles_use(const styles::Styles& set, const FontSwap& swap) {
  return std::any_of(set.paragraph.begin(), set.paragraph.end(), [&](const auto& s) { return swap.matches(s.chars); }) ||
         std::any_of(set.character.begin(), set.character.end(), [&](const auto& s) { return swap.matches(s.chars); }) ||
         std::any_of(set.composite_fonts.begin(), set.composite_fonts.end(), [&](const attrs::CompositeFont& f) {
           return std::any_of(f.entries.begin(), f.entries.end(), [&](const auto& e) { return entry_matches(e, swap); });
         });
}

}  // namespace

// Searches the current document first and edits only what the search found. Parameter errors come
// before the check for an open document.
EngineResult<json::Value> replace(Session& session, const json::Value& params) {
  std::optional<std::string> family = str_param(params, "family");
  if (!family) return std::unexpected(bad("font.replace", "missing family"));
  std::optional<std::string> to_family = str_param(params, "toFamily");
  if (!to_family) return std::unexpected(bad("font.replace", "missing toFamily"));
  const FontSwap swap{std::move(*family), str_param(params, "style"), std::move(*to_family), str_param(params, "toStyle")};
  const bool redefine = bool_param(params, "redefineStyles").value_or(true);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());

  const auto changed = [](std::uint64_t n) {
    json::Object o;
    o.insert_or_assign("changed", json::Value(n));
    return json::Value(std::move(o));
  };
  // A font nothing uses makes no edit and no undo step. Only the parts that use it are copied.
  const Document& now = *d->document;
  // Ids and not pointers, because the edit below works on the Document it is handed.
  std::vector<StoryId> using_it;
  for (const auto& [id, story] : now.stories) {
    if (story && story_uses(*story, swap)) using_it.push_back(id);
  }
  // False whenever redefineStyles is off, so the styles are then neither searched nor changed.
  const bool in_styles = redefine && styles_use(now.styles_or_default(), swap);
  if (using_it.empty() && !in_styles) return changed(0);

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::uint64_t count = 0;
    if (in_styles) {
      styles::Styles& set = doc.styles_mut();
      for (auto& s : set.paragraph) count += swap.apply(s.chars);
      for (auto& s : set.character) count += swap.apply(s.chars);
      for (attrs::CompositeFont& f : set.composite_fonts) {
        for (attrs::CompositeFontEntry& e : f.entries) {
          if (!entry_matches(e, swap)) continue;
          e.family = swap.to_family;
          if (swap.to_style) e.style = *swap.to_style;
          // Counts entries, not fonts: a composite font with two matching entries adds 2.
          ++count;
        }
      }
    }
    for (const StoryId id : using_it) {
      Story& story = *doc.story_mut(id);
      // A story can be listed only for a cell or footnote; its own text then keeps its revision.
      if (text_uses(story, swap)) count += swap_text(story, swap);
      // Keys are gathered first, so table_mut is not called while the loop is still walking
      // story.tables.
      std::vector<std::uint64_t> tables;
      for (const auto& [key, table] : story.tables) {
        if (table && std::any_of(table->cells.begin(), table->cells.end(), [&](const Cell& c) { return text_uses(c.text, swap); })) {
          tables.push_back(key);
        }
      }
      for (const std::uint64_t key : tables) {
        Table& table = *story.table_mut(key);
        for (Cell& cell : table.cells) {
          // Only cells that use the font are opened for writing.
          if (text_uses(cell.text, swap)) count += swap_text(cell.text.mut(), swap);
        }
      }
      // Gathered by id before any note_mut call, as with the tables.
      std::vector<std::uint64_t> notes;
      for (const Shared<Footnote>& note : story.notes) {
        if (note && text_uses(note->text, swap)) notes.push_back(note->id);
      }
      for (const std::uint64_t key : notes) count += swap_text(story.note_mut(key)->text, swap);
    }
    return changed(count);
  });
}

}  // namespace qv::cmd::font
