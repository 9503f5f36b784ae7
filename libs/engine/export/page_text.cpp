// What the composed pages show as text, for the exports that lay the pages' pictures out with their
// text: the hidden text layer of a fixed-layout book, and the characters the pages draw as boxes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/running_index.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"
#include "epub/story_html.hpp"

namespace qv::cmd::exports {
namespace {

// The text a story's cross-reference markers show, by the byte offset of each marker.
using MarkerTexts = std::map<std::size_t, std::string>;

// What a story's markers show on one page, as composition sets them: its cross-references' texts, and
// the text of each of the document's text variables there (vars::values). Either may be absent.
struct ShownMarkers {
  const MarkerTexts* xrefs = nullptr;
  const std::vector<std::string>* variables = nullptr;
};

// The text of the bytes [start, end) without private-use characters (U+E000 to U+F8FF: the story's
// markers) and soft hyphens; a cross-reference or a text variable that `markers` gives a text shows
// that text, its line breaks as spaces.
std::string shown_text(std::string_view text, std::size_t start, std::size_t end, ShownMarkers markers = {}) {
  std::string shown;
  shown.reserve(end - start);
  const auto put = [&](std::string_view value) {
    for (const char c : value) shown += c == '\n' || c == '\r' ? ' ' : c;
  };
  for (std::size_t i = start; i < end;) {
    // U+E000 to U+F8FF: EE 80 80 to EE BF BF, and EF 80 80 to EF A3 BF; U+00AD: C2 AD.
    const auto b = static_cast<unsigned char>(text[i]);
    if (i + 3 <= end && (b == 0xEE || (b == 0xEF && static_cast<unsigned char>(text[i + 1]) <= 0xA3))) {
      if (markers.xrefs)
        if (const auto it = markers.xrefs->find(i); it != markers.xrefs->end()) put(it->second);
      if (markers.variables)
        if (const std::optional<std::size_t> n = story::variable_at(text, i); n && *n < markers.variables->size())
          put((*markers.variables)[*n]);
      i += 3;
      continue;
    }
    if (i + 2 <= end && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0xAD) {
      i += 2;
      continue;
    }
    shown.push_back(text[i++]);
  }
  return shown;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Appends the text of a composed story's frames (all of them when `only` is none) to `out`, line by
// line: a table where its placeholder line stands, cell by cell, and the frame's footnotes after
// its lines. A line composition broke with a hyphen runs on into the next one, so that the word is
// found whole.
class PageText {
 public:
  // `labels`: the list label of each paragraph of the story the frames belong to, and `markers` what
  // its markers show on the frame's page (none for the texts of cells and notes).
  void frame(std::string& out, std::string_view text, const compose::FrameText& frame, int depth,
             const std::vector<std::string>* labels = nullptr, ShownMarkers markers = {}) {
    if (depth > limits::MAX_NESTING) return;
    std::size_t line_index = 0;
    for (const compose::Line& line : frame.lines) {
      for (const compose::table::TableFrag& t : frame.tables)
        if (t.line == line_index) table(out, t, depth);
      ++line_index;
      const std::size_t start = std::min<std::uint64_t>(line.start, text.size());
      const std::size_t end = std::clamp<std::uint64_t>(line.end, start, text.size());
      std::string shown = shown_text(text, start, end, markers);
      while (!shown.empty() && shown.back() == '\n') shown.pop_back();
      if (blank(shown)) continue;
      if (labels && line.first_in_para && line.paragraph < labels->size() && !(*labels)[line.paragraph].empty())
        out += (*labels)[line.paragraph] + " ";
      out += shown;
      if (line.hyphenated) {
        joined_ = true;
      } else {
        out += '\n';
        joined_ = false;
      }
    }
    end_line(out);
    for (const compose::PlacedNote& n : frame.notes) {
      if (!n.composed || !n.source) continue;
      std::string label = shown_text(n.label, 0, n.label.size());
      for (char& c : label)
        if (c == '\t') c = ' ';
      const std::size_t at = out.size();
      story(out, *n.source, *n.composed, depth + 1);
      if (out.size() > at && !blank(label)) out.insert(at, label + (label.back() == ' ' ? "" : " "));
    }
  }

  void story(std::string& out, std::string_view text, const compose::ComposedStory& composed, int depth) {
    for (const compose::FrameText& f : composed.frames) frame(out, text, f, depth);
  }

 private:
  void table(std::string& out, const compose::table::TableFrag& t, int depth) {
    end_line(out);
    for (const compose::table::PlacedCell& cell : t.cells)
      if (cell.text && cell.source) story(out, *cell.source, *cell.text, depth + 1);
  }
  // A hyphenated line with nothing after it in its frame ends there after all.
  void end_line(std::string& out) {
    if (joined_) out += '\n';
    joined_ = false;
  }
  bool joined_ = false;
};

bool ascii_only(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) & 0x80) return false;
  return true;
}

// The characters beyond ASCII that a composed story draws with its font's missing glyph.
class Boxes {
 public:
  std::vector<char32_t> found;
  // When set, the frames read (sorted); their cells and notes are read with them.
  const std::vector<ItemId>* only = nullptr;

  void story(std::string_view text, const compose::ComposedStory& composed, int depth) {
    if (depth > limits::MAX_NESTING) return;
    for (const compose::FrameText& frame : composed.frames) {
      if (depth == 0 && only && !std::binary_search(only->begin(), only->end(), frame.frame)) continue;
      for (const compose::Line& line : frame.lines) {
        // Only lines holding characters beyond ASCII are read glyph by glyph: every font the
        // program offers has the ASCII letters, and a book's text is read eight bytes at a time.
        const std::size_t start = std::min<std::uint64_t>(line.start, text.size());
        const std::size_t end_of_line = std::clamp<std::uint64_t>(line.end, start, text.size());
        if (ascii_only(text.substr(start, end_of_line - start))) continue;
        for (const compose::PlacedGlyph& g : line.glyphs) {
          if (g.gid != 0 || g.len == 0 || !g.visible || g.filler) continue;
          const std::uint64_t at = line.byte_of(g);
          if (at >= text.size()) continue;
          std::size_t i = static_cast<std::size_t>(at);
          const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(at + g.len, text.size()));
          while (i < end) {
            const char32_t c = utf8::next_code_point(text, i);
            // Spaces, controls and the story's markers draw nothing of their own.
            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0xE000 && c <= 0xF8FF) ||
                (c >= 0x200B && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF)
              continue;
            if (seen_.insert(c).second) found.push_back(c);
          }
        }
      }
      for (const compose::table::TableFrag& t : frame.tables)
        for (const compose::table::PlacedCell& cell : t.cells)
          if (cell.text && cell.source) story(*cell.source, *cell.text, depth + 1);
      for (const compose::PlacedNote& n : frame.notes)
        if (n.composed && n.source) story(*n.source, *n.composed, depth + 1);
    }
  }

 private:
  std::unordered_set<char32_t> seen_;
};

}  // namespace

std::vector<std::string> page_text(const Document& doc, compose::cache::Cache& cache) {
  std::vector<std::string> pages(page_count(doc));
  // The index of the pages cross-references show, asked for once and only when a reference shows a
  // page: composition has set the same texts from it.
  std::optional<std::shared_ptr<const compose::xref::XrefIndex>> index;
  std::optional<std::shared_ptr<const compose::vars::RunningIndex>> running;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    const compose::ComposedRef composed = cache.get(doc, id);
    if (!composed) continue;
    const std::string& text = story->text;
    const std::vector<std::string> labels = epub::list_labels(doc, *story);
    MarkerTexts xrefs;
    if (!story->xrefs.empty()) {
      if (!index && compose::xref::shows_pages(doc, *story)) index = cache.xref_index(doc);
      const std::vector<std::string> texts = compose::xref::xref_texts(doc, *story, index ? index->get() : nullptr);
      std::size_t k = 0;
      for (std::size_t at = story::find_char(text, story::XREF_MARK); at != std::string::npos && k < texts.size();
           at = story::find_char(text, story::XREF_MARK, at + 1))
        xrefs.emplace(at, texts[k++]);
    }
    // The variables' texts on each page a frame stands on, running headers from the cache's index.
    bool variables = false;
    if (!doc.text_variables.empty()) story::for_each_variable(text, [&](std::size_t, std::size_t) { variables = true; });
    std::map<std::size_t, std::vector<std::string>> values;
    for (const compose::FrameText& frame : composed->frames) {
      const std::optional<std::size_t> page = doc.page_of_item(frame.frame);
      if (!page || *page >= pages.size()) continue;
      const std::vector<std::string>* shown = nullptr;
      if (variables) {
        auto it = values.find(*page);
        if (it == values.end()) {
          if (!running && compose::vars::holds_running_header(doc, *story)) running = cache.running_index(doc);
          it = values.emplace(*page, compose::vars::values(doc, *page, running ? running->get() : nullptr)).first;
        }
        shown = &it->second;
      }
      PageText().frame(pages[*page], text, frame, 0, &labels, {&xrefs, shown});
    }
  }
  return pages;
}

std::vector<char32_t> missing_glyphs(const Document& doc, compose::cache::Cache& cache, bool compose) {
  Boxes boxes;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    const compose::ComposedRef composed = compose ? cache.get(doc, id) : cache.composed_for(doc, id);
    if (composed) boxes.story(story->text, *composed, 0);
  }
  return std::move(boxes.found);
}

std::vector<char32_t> missing_glyphs_in(const Document& doc, compose::cache::Cache& cache, std::vector<ItemId> frames) {
  std::sort(frames.begin(), frames.end());
  Boxes boxes;
  boxes.only = &frames;
  for (const auto& [id, story] : doc.stories) {
    if (!story || std::none_of(story->frames.begin(), story->frames.end(), [&](ItemId f) {
          return std::binary_search(frames.begin(), frames.end(), f);
        }))
      continue;
    if (const compose::ComposedRef composed = cache.get(doc, id)) boxes.story(story->text, *composed, 0);
  }
  return std::move(boxes.found);
}

namespace {

// The characters a warning names: the first 20 with their code points, and "…" for the rest.
void append_named(std::string& out, const std::vector<char32_t>& chars) {
  constexpr std::size_t kNamed = 20;
  for (std::size_t i = 0; i < chars.size() && i < kNamed; ++i) {
    if (i > 0) out += ", ";
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X ", static_cast<unsigned>(chars[i]));
    out += hex;
    utf8::append(out, chars[i]);
  }
  if (chars.size() > kNamed) out += ", …";
}

// "N characters …: " with the characters named, in the singular for one.
std::optional<std::string> naming_warning(const std::vector<char32_t>& chars, const char* one, const char* many) {
  if (chars.empty()) return std::nullopt;
  std::string out = std::to_string(chars.size()) + (chars.size() == 1 ? one : many);
  append_named(out, chars);
  return out;
}

}  // namespace

std::optional<std::string> missing_glyph_warning(const std::vector<char32_t>& chars) {
  return naming_warning(chars, " character has no glyph in its font and is drawn as a box (the text keeps it): ",
                        " characters have no glyph in their fonts and are drawn as boxes (the text keeps them): ");
}

std::optional<std::string> imaged_missing_glyph_warning(const std::vector<char32_t>& chars) {
  return naming_warning(chars, " character drawn into an image has no glyph in its font and shows as a box there: ",
                        " characters drawn into images have no glyph in their fonts and show as boxes there: ");
}

std::optional<std::string> imaged_missing_glyph_warning(const Document& doc, compose::cache::Cache& cache,
                                                        std::initializer_list<const Prepared*> steps) {
  std::vector<ItemId> imaged;
  for (const Prepared* step : steps) {
    if (step) imaged.insert(imaged.end(), step->imaged.begin(), step->imaged.end());
  }
  if (imaged.empty()) return std::nullopt;
  return imaged_missing_glyph_warning(missing_glyphs_in(doc, cache, std::move(imaged)));
}

}  // namespace qv::cmd::exports
